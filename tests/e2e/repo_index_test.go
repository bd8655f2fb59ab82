// The plug-in repository index that a release writes (dist/index.json beside a release
// binary) as cf reads it: cf keys repository entries by name and compares them with the name
// and version an installed plug-in reported in its metadata, exactly, so `cf plugins
// --outdated`, `cf install-plugin NAME -r REPO` and `cf uninstall-plugin NAME` all need the
// entry's name to be the metadata name and its version the metadata version as cf prints it.
package e2e

import (
	"crypto/sha1"
	"encoding/hex"
	"encoding/json"
	"fmt"
	"os"
	"path/filepath"
	"regexp"
	"testing"
)

func TestRepositoryIndexNamesThePluginAsItsMetadataDoes(t *testing.T) {
	binary := Binary(t)
	if !regexp.MustCompile(`^kx-\d+\.\d+\.\d+-linux64$`).MatchString(filepath.Base(binary)) {
		t.Skipf("%s is not a release file (kx-VERSION-linux64): run on scripts/release's output", binary)
	}
	data, err := os.ReadFile(binary)
	if err != nil {
		t.Fatal(err)
	}
	sum := sha1.Sum(data)
	checksum := hex.EncodeToString(sum[:])

	var index struct {
		Plugins []struct {
			Name, Version string
			Binaries      []struct{ Platform, Checksum string }
		}
	}
	raw, err := os.ReadFile(filepath.Join(filepath.Dir(binary), "index.json"))
	if err != nil {
		t.Fatal(err)
	}
	if err := json.Unmarshal(raw, &index); err != nil {
		t.Fatalf("index.json: %v", err)
	}

	g := NewRig(t)
	g.Runner.Run("SendMetadata").Expect(t, "", "", 0)
	md := g.Host.Metadata()[0]
	version := fmt.Sprintf("%d.%d.%d", md.Version.Major, md.Version.Minor, md.Version.Build)

	found := 0
	for _, p := range index.Plugins {
		for _, b := range p.Binaries {
			if b.Platform != "linux64" || b.Checksum != checksum {
				continue
			}
			found++
			if p.Name != md.Name {
				t.Errorf("index.json lists this binary as %q; the binary tells cf its name is %q, which cf matches exactly", p.Name, md.Name)
			}
			if p.Version != version {
				t.Errorf("index.json lists version %q; the binary tells cf %q", p.Version, version)
			}
		}
	}
	if found != 1 {
		t.Errorf("index.json lists this binary (linux64, SHA-1 %s) %d times, want once", checksum, found)
	}
}
