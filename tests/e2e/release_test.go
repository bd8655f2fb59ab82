// The release files beside a release binary (KX_BINARY=dist/kx-VERSION-linux64): the sums
// match the files (the Windows kx-VERSION-win64.exe's too), and the version in the name is the
// one the binary sends to the host, puts in its User-Agent and the repository index entry
// lists, with a row for each of the two binaries.
package e2e

import (
	"crypto/sha1"
	"crypto/sha256"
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
	name := filepath.Base(binary)
	winName := "kx-" + version + "-win64.exe"
	sum1 := checkSums(t, binary)
	winSum1 := checkSums(t, filepath.Join(filepath.Dir(binary), winName))
	if win, err := os.ReadFile(filepath.Join(filepath.Dir(binary), winName)); err != nil || len(win) < 2 || string(win[:2]) != "MZ" {
		t.Errorf("%s is not a Windows program (%v)", winName, err)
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
	if entry.Name != "kx" || entry.Version != version || entry.Description == "" || entry.Homepage == "" ||
		entry.Created == "" || entry.Updated == "" {
		t.Errorf("index entry: %+v", entry)
	}
	if len(entry.Binaries) != 2 ||
		entry.Binaries[0].Platform != "linux64" || entry.Binaries[0].Checksum != sum1 ||
		!strings.HasSuffix(entry.Binaries[0].URL, "/"+name) ||
		entry.Binaries[1].Platform != "win64" || entry.Binaries[1].Checksum != winSum1 ||
		!strings.HasSuffix(entry.Binaries[1].URL, "/"+winName) {
		t.Errorf("index entry binaries: %+v", entry.Binaries)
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
