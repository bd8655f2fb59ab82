// The release files beside a release binary (KX_BINARY=dist/kx-VERSION-linux64): the sums
// match the file, and the version in the name is the one the binary sends to the host, puts
// in its User-Agent and the repository index entry lists.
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
	data, err := os.ReadFile(binary)
	if err != nil {
		t.Fatal(err)
	}
	sum1 := sha1.Sum(data)
	sum256 := sha256.Sum256(data)
	name := filepath.Base(binary)
	for ext, sum := range map[string][]byte{".sha1": sum1[:], ".sha256": sum256[:]} {
		text, err := os.ReadFile(binary + ext)
		if err != nil {
			t.Fatal(err)
		}
		if want := hex.EncodeToString(sum) + "  " + name + "\n"; string(text) != want {
			t.Errorf("%s: got %q, want %q", ext, text, want)
		}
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
	if len(entry.Binaries) != 1 || entry.Binaries[0].Platform != "linux64" ||
		entry.Binaries[0].Checksum != hex.EncodeToString(sum1[:]) || !strings.HasSuffix(entry.Binaries[0].URL, "/"+name) {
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
