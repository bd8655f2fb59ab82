// The release files beside a release binary (KX_BINARY=dist/kx-VERSION-linux64): the sums
// match the files (linux64, linux-arm64, osx and win64), each file is a program for its system,
// and the version in the name is the one the binary sends to the host, puts in its User-Agent
// and the repository index entry lists, under the name the host installs the plug-in as, with
// a row for each of the linux64, osx and win64 files.
package e2e

import (
	"bytes"
	"crypto/sha1"
	"crypto/sha256"
	"debug/elf"
	"encoding/hex"
	"encoding/json"
	"fmt"
	"os"
	"path/filepath"
	"regexp"
	"strings"
	"testing"
)

func TestReleaseFiles(t *testing.T) {
	binary := Binary(t)
	m := regexp.MustCompile(`^kx-(\d+)\.(\d+)\.(\d+)-linux64$`).FindStringSubmatch(filepath.Base(binary))
	if m == nil {
		t.Skipf("%s is not a release file (kx-VERSION-linux64): run on scripts/release's output", binary)
	}
	version := m[1] + "." + m[2] + "." + m[3]
	dir := filepath.Dir(binary)
	names := map[string]string{ // platform: file
		"linux64":     filepath.Base(binary),
		"linux-arm64": "kx-" + version + "-linux-arm64",
		"osx":         "kx-" + version + "-osx",
		"win64":       "kx-" + version + "-win64.exe",
	}
	sums := map[string]string{}
	for platform, name := range names {
		sums[platform] = checkSums(t, filepath.Join(dir, name))
	}
	if win, err := os.ReadFile(filepath.Join(dir, names["win64"])); err != nil || len(win) < 2 || string(win[:2]) != "MZ" {
		t.Errorf("%s is not a Windows program (%v)", names["win64"], err)
	}
	// Mach-O universal: magic 0xcafebabe, then two slices (scripts/check-macho checks them).
	if osx, err := os.ReadFile(filepath.Join(dir, names["osx"])); err != nil ||
		!bytes.HasPrefix(osx, []byte{0xca, 0xfe, 0xba, 0xbe, 0, 0, 0, 2}) {
		t.Errorf("%s is not a universal Mach-O file of two slices (%v)", names["osx"], err)
	}
	for platform, machine := range map[string]elf.Machine{"linux64": elf.EM_X86_64, "linux-arm64": elf.EM_AARCH64} {
		f, err := elf.Open(filepath.Join(dir, names[platform]))
		if err != nil {
			t.Errorf("%s: %v", names[platform], err)
			continue
		}
		if f.Machine != machine || f.Type != elf.ET_EXEC {
			t.Errorf("%s: machine %v, type %v; want a static %v program", names[platform], f.Machine, f.Type, machine)
		}
		for _, p := range f.Progs {
			if p.Type == elf.PT_INTERP {
				t.Errorf("%s is dynamically linked", names[platform])
			}
		}
		f.Close()
	}

	var entry struct {
		Name, Description, Version, Created, Updated, Homepage string
		Binaries                                               []struct{ Platform, URL, Checksum string }
	}
	raw, err := os.ReadFile(binary + ".index-entry.json")
	if err != nil {
		t.Fatal(err)
	}
	if err := json.Unmarshal(raw, &entry); err != nil {
		t.Fatalf("index entry: %v", err)
	}
	if entry.Version != version || entry.Description == "" || entry.Homepage == "" ||
		entry.Created == "" || entry.Updated == "" {
		t.Errorf("index entry: %+v", entry)
	}
	// cf knows linux64, osx and win64 (and 32-bit ones kx does not ship); not linux-arm64.
	rows := []string{"linux64", "osx", "win64"}
	if len(entry.Binaries) != len(rows) {
		t.Errorf("index entry binaries: %+v, want rows %v", entry.Binaries, rows)
	}
	for i, platform := range rows {
		if i >= len(entry.Binaries) {
			break
		}
		b := entry.Binaries[i]
		if b.Platform != platform || b.Checksum != sums[platform] || !strings.HasSuffix(b.URL, "/"+names[platform]) {
			t.Errorf("index entry row %d: %+v, want %s with %s and SHA-1 %s", i, b, platform, names[platform], sums[platform])
		}
	}
	var index struct{ Plugins []json.RawMessage }
	raw, err = os.ReadFile(filepath.Join(filepath.Dir(binary), "index.json"))
	if err != nil {
		t.Fatal(err)
	}
	if err := json.Unmarshal(raw, &index); err != nil || len(index.Plugins) != 1 {
		t.Fatalf("index.json: %v, %d plug-ins", err, len(index.Plugins))
	}

	g := NewRig(t)
	g.Runner.Run("SendMetadata").Expect(t, "", "", 0)
	// The host installs the plug-in under its metadata's name and matches repository entries
	// by that name: the entry must carry the same one.
	if got := g.Host.Metadata()[0].Name; entry.Name != got {
		t.Errorf("index entry name %q, metadata name %q", entry.Name, got)
	}
	if got, want := fmt.Sprint(g.Host.Metadata()[0].Version), "{"+m[1]+" "+m[2]+" "+m[3]+"}"; got != want {
		t.Errorf("metadata version %s, file name says %s", got, want)
	}
	g.Service.Handle("GET", "/v2/setting", Answer{Body: "[]"})
	g.Kx("setting", "list").Expect(t, "[]\n", "", 0)
	if got := g.Service.Requests()[0].Values("User-Agent"); len(got) != 1 || got[0] != "kx/"+version {
		t.Errorf("User-Agent %q, want kx/%s", got, version)
	}
}

// checkSums checks the .sha1 and .sha256 files beside path and returns the SHA-1 in hex.
func checkSums(t *testing.T, path string) string {
	t.Helper()
	data, err := os.ReadFile(path)
	if err != nil {
		t.Fatal(err)
	}
	sum1 := sha1.Sum(data)
	sum256 := sha256.Sum256(data)
	for ext, sum := range map[string][]byte{".sha1": sum1[:], ".sha256": sum256[:]} {
		text, err := os.ReadFile(path + ext)
		if err != nil {
			t.Fatal(err)
		}
		if want := hex.EncodeToString(sum) + "  " + filepath.Base(path) + "\n"; string(text) != want {
			t.Errorf("%s: got %q, want %q", filepath.Base(path)+ext, text, want)
		}
	}
	return hex.EncodeToString(sum1[:])
}
