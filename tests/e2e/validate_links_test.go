// Where profile validate writes the JSON file when its name is a link, a hard-linked file, a
// file in a directory the user may not write, or a file of another user, and who may reach it
// afterwards.
package e2e

import (
	"os"
	"os/exec"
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

// A JSON file of another user that the user may write: in a sticky directory (as /tmp), where
// only its owner may replace it, it is rewritten in place and keeps its owner; elsewhere it
// becomes the user's and keeps its group where the user is in that group.
func TestValidateAFileOfAnotherUser(t *testing.T) {
	if os.Geteuid() != 0 {
		t.Skip("needs root to run the binary as another user")
	}
	const owner, group = 1001, 2000
	cases := []struct {
		name     string
		dirMode  os.FileMode
		groups   []uint32 // the user's, besides their own
		uid, gid uint32   // profile.json's afterwards
	}{
		{"sticky directory", 0o777 | os.ModeSticky, nil, owner, group},
		{"group member", 0o777, []uint32{group}, 65534, group},
		{"not a group member", 0o777, nil, 65534, 65534},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			dir := t.TempDir()
			for _, step := range []error{os.Chmod(filepath.Dir(dir), 0o755), os.Chmod(dir, c.dirMode),
				os.WriteFile(filepath.Join(dir, "profile.yaml"), []byte(validProfileYAML), 0o644),
				os.WriteFile(filepath.Join(dir, "profile.json"), []byte("an older text"), 0o644),
				os.Chown(filepath.Join(dir, "profile.json"), owner, group),
				os.Chmod(filepath.Join(dir, "profile.json"), 0o666)} {
				if step != nil {
					t.Fatal(step)
				}
			}
			v := newValidateRig(t, true)
			v.Runner.Dir = dir
			v.Runner.Credential = &syscall.Credential{Uid: 65534, Gid: 65534, Groups: c.groups}
			v.Validate("-f", "profile.yaml").Expect(t, Lines("OK", "Validation passed to: profile.json"), "", 0)
			path := filepath.Join(dir, "profile.json")
			if got := readFile(t, path); got != validProfileJSON {
				t.Errorf("profile.json:\n%s", got)
			}
			st := lstatOf(t, path).Sys().(*syscall.Stat_t)
			if st.Uid != c.uid || st.Gid != c.gid || st.Mode&0o7777 != 0o666 {
				t.Errorf("profile.json is %d:%d mode %o, want %d:%d mode 666", st.Uid, st.Gid, st.Mode&0o7777, c.uid, c.gid)
			}
			expectNames(t, dir, "profile.yaml", "profile.json")
		})
	}
}

// A directory's default ACL does not reach the JSON file that replaces an old one: the new file
// carries exactly the old file's ACL, none where it had none.
func TestValidateKeepsTheACLOfTheOldFile(t *testing.T) {
	SkipOnWindows(t, "POSIX ACLs")
	acl := func(t *testing.T, args ...string) string {
		t.Helper()
		out, err := exec.Command(args[0], args[1:]...).CombinedOutput()
		if err != nil {
			t.Fatalf("%q: %v\n%s", args, err, out)
		}
		return string(out)
	}
	cases := []struct {
		name, own string // own: the old file's ACL entries, set with setfacl -m
		want      string // getfacl of profile.json afterwards
	}{
		{"no ACL", "", "user::rw-\ngroup::r--\nother::---\n\n"},
		{"an ACL of its own", "u:1:r", "user::rw-\nuser:1:r--\ngroup::r--\nmask::r--\nother::---\n\n"},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			v := newValidateRig(t, true)
			v.Runner.WriteFile("profile.yaml", []byte(validProfileYAML))
			if out, err := exec.Command("setfacl", "-d", "-m", "u:1234:rwx", v.Runner.Dir).CombinedOutput(); err != nil {
				t.Skipf("no default ACLs here: %v %s", err, out)
			}
			path := filepath.Join(v.Runner.Dir, "profile.json")
			v.Runner.WriteFile("profile.json", []byte("an older text"))
			acl(t, "setfacl", "-b", path)
			if err := os.Chmod(path, 0o640); err != nil {
				t.Fatal(err)
			}
			if c.own != "" {
				acl(t, "setfacl", "-m", c.own, path)
			}
			v.Validate("-f", "profile.yaml").Expect(t, Lines("OK", "Validation passed to: profile.json"), "", 0)
			if got := acl(t, "getfacl", "--omit-header", "--absolute-names", "--numeric", path); got != c.want {
				t.Errorf("profile.json's ACL:\n%s\nwant:\n%s", got, c.want)
			}
		})
	}
}
