// When profile validate cannot write the JSON file: a full file system, the file-size limit
// (ulimit -f), a name that is not a regular file. The old profile.json stays whole, whether it
// is replaced beside (alone, or with an extended attribute) or rewritten in place (another
// hard link), and nothing is left beside it.
package e2e

import (
	"os"
	"path/filepath"
	"syscall"
	"testing"
)

var oldJSONKinds = []oldJSON{plainJSON, hardLinkedJSON, attributedJSON}

// The JSON of this profile (about 1.2 MB) needs more room than the tmpfs below has left, and
// more than the file-size limit allows.
const failingWriteEndpoints = 2000

func TestValidateOnAFullFileSystemKeepsTheOldJSON(t *testing.T) {
	SkipOnWindows(t, "mounting a POSIX tmpfs")
	if os.Geteuid() != 0 {
		t.Skip("mounting a small tmpfs needs root")
	}
	for _, kind := range oldJSONKinds {
		t.Run(kind.String(), func(t *testing.T) {
			g := NewRig(t)
			dir := g.Runner.Dir
			if err := syscall.Mount("tmpfs", dir, "tmpfs", 0, "size=1m"); err != nil {
				t.Skipf("cannot mount a tmpfs here: %v", err)
			}
			t.Cleanup(func() { syscall.Unmount(dir, syscall.MNT_DETACH) })
			g.Runner.WriteFile("profile.yaml", largeProfile(failingWriteEndpoints/4))
			if !putOldJSON(t, dir, kind) {
				t.Skip("no user attributes on tmpfs here")
			}
			fillUp(t, filepath.Join(dir, "filler"))
			g.Kx("profile", "validate", "-f", "profile.yaml").
				Expect(t, Lines("OK", "FAILED", "write profile.json: no space left on device"), "", 1)
			if !expectOldOrWholeJSON(t, dir, kind) {
				t.Errorf("profile.json was changed")
			}

			// With room again, the new file is whole.
			if err := os.Remove(filepath.Join(dir, "filler")); err != nil {
				t.Fatal(err)
			}
			g.Kx("profile", "validate", "-f", "profile.yaml").
				Expect(t, Lines("OK", "Validation passed to: profile.json"), "", 0)
			if expectOldOrWholeJSON(t, dir, kind) {
				t.Errorf("profile.json still holds the old text")
			}
		})
	}
}

// fillUp writes to path until the file system is full.
func fillUp(t *testing.T, path string) {
	t.Helper()
	f, err := os.Create(path)
	if err != nil {
		t.Fatal(err)
	}
	defer f.Close()
	block := make([]byte, 4096)
	for {
		if _, err := f.Write(block); err != nil {
			return
		}
	}
}

func TestValidatePastTheFileSizeLimitKeepsTheOldJSON(t *testing.T) {
	SkipOnWindows(t, "ulimit -f and SIGXFSZ")
	for _, kind := range oldJSONKinds {
		t.Run(kind.String(), func(t *testing.T) {
			g := NewRig(t)
			g.Runner.WriteFile("profile.yaml", largeProfile(failingWriteEndpoints))
			if !putOldJSON(t, g.Runner.Dir, kind) {
				t.Skip("no user attributes on this file system")
			}
			g.Host.barrier()
			args := append([]string{"-c", `ulimit -f 64 && exec "$0" "$@"`}, g.Runner.ShellKx()...)
			g.Runner.Binary = "/bin/sh"
			// 64 blocks: 32 KiB (or 64 KiB where a block is 1 KiB), far below the JSON's size.
			g.Runner.Exec(append(args, g.Host.PortArg(), "kx", "profile", "validate", "-f", "profile.yaml")...).
				Expect(t, Lines("OK", "FAILED", "write profile.json: file too large"), "", 1)
			if !expectOldOrWholeJSON(t, g.Runner.Dir, kind) {
				t.Errorf("profile.json was changed")
			}
		})
	}
}

func TestValidateJSONNameThatIsNoRegularFile(t *testing.T) {
	SkipOnWindows(t, "POSIX FIFOs and devices")
	cases := []struct {
		name string
		make func(path string) error
	}{
		{"FIFO", func(path string) error { return syscall.Mkfifo(path, 0o644) }},
		{"link to a device", func(path string) error { return os.Symlink("/dev/null", path) }},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			g := NewRig(t)
			g.Runner.WriteFile("s6.yaml", []byte(validProfileYAML))
			if err := c.make(filepath.Join(g.Runner.Dir, "s6.json")); err != nil {
				t.Fatal(err)
			}
			g.Kx("profile", "validate", "-f", "s6.yaml").
				Expect(t, Lines("OK", "FAILED", "write s6.json: not a regular file"), "", 1)
			expectNames(t, g.Runner.Dir, "s6.yaml", "s6.json")
		})
	}
}
