// Where profile validate writes the JSON file when its name is a link, a hard-linked file, or
// a file in a directory the user may not write.
package e2e

import (
	"os"
	"path/filepath"
	"syscall"
	"testing"
)

func lstatOf(t *testing.T, path string) os.FileInfo {
	t.Helper()
	info, err := os.Lstat(path)
	if err != nil {
		t.Fatal(err)
	}
	return info
}

func TestValidateWritesThroughLinks(t *testing.T) {
	SkipOnWindows(t, "POSIX symbolic links (kx.exe replaces a link with the file)")
	cases := []struct {
		name, link, target string
		existing           bool
	}{
		{"dangling link: its target is created", "out/real.json", "out/real.json", false},
		{"link to an existing file: written through", "out/real.json", "out/real.json", true},
		{"relative link from another directory", "../elsewhere/real.json", "elsewhere/real.json", true},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			forBothStarts(t, func(t *testing.T, v *validateRig) {
				dir := v.Runner.Dir
				v.Runner.WriteFile("sub/profile.yaml", []byte(validProfileYAML))
				if err := os.MkdirAll(filepath.Join(dir, filepath.Dir(c.target)), 0o755); err != nil {
					t.Fatal(err)
				}
				if c.existing {
					v.Runner.WriteFile(c.target, []byte("old"))
				}
				link := c.link
				if link[0] != '.' {
					link = "../" + link // the link sits in sub/
				}
				if err := os.Symlink(link, filepath.Join(dir, "sub/profile.json")); err != nil {
					t.Fatal(err)
				}
				v.Validate("-f", "sub/profile.yaml").
					Expect(t, Lines("OK", "Validation passed to: sub/profile.json"), "", 0)
				if lstatOf(t, filepath.Join(dir, "sub/profile.json")).Mode()&os.ModeSymlink == 0 {
					t.Errorf("the link was replaced by a file")
				}
				if got := readFile(t, filepath.Join(dir, c.target)); got != validProfileJSON {
					t.Errorf("%s:\n%s", c.target, got)
				}
				expectNames(t, filepath.Join(dir, filepath.Dir(c.target)), filepath.Base(c.target))
				expectNames(t, filepath.Join(dir, "sub"), "profile.yaml", "profile.json")
			})
		})
	}
}

func TestValidateKeepsHardLinksShared(t *testing.T) {
	forBothStarts(t, func(t *testing.T, v *validateRig) {
		dir := v.Runner.Dir
		v.Runner.WriteFile("profile.yaml", []byte(validProfileYAML))
		v.Runner.WriteFile("profile.json", []byte("old"))
		if err := os.Link(filepath.Join(dir, "profile.json"), filepath.Join(dir, "shared.json")); err != nil {
			t.Fatal(err)
		}
		v.Validate("-f", "profile.yaml").Expect(t, Lines("OK", "Validation passed to: profile.json"), "", 0)
		if got := readFile(t, filepath.Join(dir, "shared.json")); got != validProfileJSON {
			t.Errorf("the other link still reads %q", got)
		}
		if !os.SameFile(lstatOf(t, filepath.Join(dir, "profile.json")), lstatOf(t, filepath.Join(dir, "shared.json"))) {
			t.Errorf("profile.json is no longer the same file as shared.json")
		}
		expectNames(t, dir, "profile.yaml", "profile.json", "shared.json")
	})
}

// As the unprivileged user nobody: a directory they may not write, holding a profile.json they
// may, gets the file overwritten in place; a profile.json they may not write is left alone.
func TestValidateInADirectoryTheUserMayNotWrite(t *testing.T) {
	if os.Geteuid() != 0 {
		t.Skip("needs root to run the binary as another user")
	}
	dir, err := os.MkdirTemp("", "kx-e2e-readonly-")
	if err != nil {
		t.Fatal(err)
	}
	t.Cleanup(func() { os.RemoveAll(dir) })
	if err := os.Chmod(dir, 0o755); err != nil { // root's, so nobody may not create files here
		t.Fatal(err)
	}
	put := func(name, text string, mode os.FileMode) {
		if err := os.WriteFile(filepath.Join(dir, name), []byte(text), mode); err != nil {
			t.Fatal(err)
		}
		if err := os.Chmod(filepath.Join(dir, name), mode); err != nil {
			t.Fatal(err)
		}
	}
	put("profile.yaml", validProfileYAML, 0o644)
	put("profile.json", "an older, longer text than nothing", 0o666)
	put("locked.yaml", validProfileYAML, 0o644)
	put("locked.json", "keep", 0o644)

	forBothStarts(t, func(t *testing.T, v *validateRig) {
		put("profile.json", "an older, longer text than nothing", 0o666)
		v.Runner.Dir = dir
		v.Runner.Credential = &syscall.Credential{Uid: 65534, Gid: 65534}
		v.Validate("-f", "profile.yaml").Expect(t, Lines("OK", "Validation passed to: profile.json"), "", 0)
		if got := readFile(t, filepath.Join(dir, "profile.json")); got != validProfileJSON {
			t.Errorf("profile.json:\n%s", got)
		}
		v.Validate("-f", "locked.yaml").
			Expect(t, Lines("OK", "FAILED", "write locked.json: permission denied"), "", 1)
		if got := readFile(t, filepath.Join(dir, "locked.json")); got != "keep" {
			t.Errorf("locked.json: %q", got)
		}
		expectNames(t, dir, "profile.yaml", "profile.json", "locked.yaml", "locked.json")
	})
}
