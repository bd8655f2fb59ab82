// kx from a plug-in repository, as cf reads one: the release's dist/index.json beside the
// binary, its URLs rewritten to a local HTTPS repository serving the files of dist/.
package realhost

import (
	"crypto/sha1"
	"encoding/hex"
	"encoding/json"
	"net/http"
	"os"
	"path"
	"path/filepath"
	"regexp"
	"strings"
	"testing"

	e2e "kxe2e"
)

// repoIndex is the index of the release beside binary, decoded with every field kept.
type repoIndex struct {
	Plugins []map[string]any `json:"plugins"`
}

// startRepo serves the index (with its binaries' URLs pointing at the repository itself) at
// /list, as cf asks for it, and the files of dist/ by name. edit may change each entry first.
func startRepo(t *testing.T, g *Rig, binary string, edit func(entry map[string]any)) *e2e.Service {
	t.Helper()
	dist := filepath.Dir(binary)
	raw, err := os.ReadFile(filepath.Join(dist, "index.json"))
	if err != nil {
		t.Skipf("no index.json beside %s: the repository test runs on the release files (scripts/release)", binary)
	}
	var index repoIndex
	if err := json.Unmarshal(raw, &index); err != nil {
		t.Fatalf("index.json: %v", err)
	}
	repo := e2e.StartService(t)
	// cf reaches the repository through SSL_CERT_FILE, which must trust its CA too.
	bundle := filepath.Join(t.TempDir(), "cas.pem")
	old, err := os.ReadFile(g.CF.Env["SSL_CERT_FILE"])
	if err != nil {
		t.Fatal(err)
	}
	if err := os.WriteFile(bundle, append(old, repo.CAPEM...), 0o600); err != nil {
		t.Fatal(err)
	}
	g.CF.Env["SSL_CERT_FILE"] = bundle
	for _, entry := range index.Plugins {
		binaries, _ := entry["binaries"].([]any)
		for _, b := range binaries {
			row := b.(map[string]any)
			name := path.Base(row["url"].(string))
			row["url"] = repo.URL + "/files/" + name
			data, err := os.ReadFile(filepath.Join(dist, name))
			if err != nil {
				t.Fatalf("index.json names %s, which dist/ does not hold: %v", name, err)
			}
			repo.Handle("GET", "/files/"+name, e2e.Answer{Func: func(w http.ResponseWriter, r *http.Request) {
				w.Header().Set("Content-Type", "application/octet-stream")
				w.Write(data)
			}})
		}
		if edit != nil {
			edit(entry)
		}
	}
	served, _ := json.Marshal(index)
	repo.Handle("GET", "/list", e2e.Answer{Body: string(served), Headers: [][2]string{{"Content-Type", "application/json"}}})
	return repo
}

func sha1Of(t *testing.T, file string) string {
	t.Helper()
	data, err := os.ReadFile(file)
	if err != nil {
		t.Fatal(err)
	}
	sum := sha1.Sum(data)
	return hex.EncodeToString(sum[:])
}

func TestInstallFromARepository(t *testing.T) {
	binary := e2e.Binary(t)
	g := NewRig(t)
	repo := startRepo(t, g, binary, nil)
	g.LogIn(t)
	g.MustCf(t, "add-plugin-repo", "local", repo.URL)

	listed := g.MustCf(t, "repo-plugins", "-r", "local").Stdout
	if !strings.Contains(listed, "Veltra-Kestrix") {
		t.Errorf("repo-plugins does not list kx:\n%s", listed)
	}
	g.MustCf(t, "install-plugin", "Veltra-Kestrix", "-r", "local", "-f")
	checksums := g.MustCf(t, "plugins", "--checksum").Stdout
	if !strings.Contains(checksums, sha1Of(t, binary)) {
		t.Errorf("plugins --checksum does not show the file's SHA-1 %s:\n%s", sha1Of(t, binary), checksums)
	}
	current := g.MustCf(t, "plugins", "--outdated").Stdout
	if strings.Contains(current, "Veltra-Kestrix") {
		t.Errorf("plugins --outdated lists kx against its own release:\n%s", current)
	}
	g.Service.Handle("GET", "/v2/setting", e2e.Answer{Body: "[]"})
	g.Cf("kx", "setting", "list").Expect(t, "[]\n", "", 0)
}

func TestRepositoryWithANewerKxIsOutdated(t *testing.T) {
	binary := e2e.Binary(t)
	g := NewRig(t)
	repo := startRepo(t, g, binary, func(entry map[string]any) { entry["version"] = "99.0.0" })
	g.LogIn(t)
	g.Install(t, binary)
	g.MustCf(t, "add-plugin-repo", "local", repo.URL)
	outdated := g.MustCf(t, "plugins", "--outdated").Stdout
	if !regexp.MustCompile(`(?m)^Veltra-Kestrix +\d+\.\d+\.\d+ +99\.0\.0$`).MatchString(outdated) {
		t.Errorf("plugins --outdated does not offer 99.0.0 of kx:\n%s", outdated)
	}
}

func TestRepositoryWithAWrongChecksumIsRefused(t *testing.T) {
	binary := e2e.Binary(t)
	g := NewRig(t)
	repo := startRepo(t, g, binary, func(entry map[string]any) {
		for _, b := range entry["binaries"].([]any) {
			b.(map[string]any)["checksum"] = strings.Repeat("0", 40)
		}
	})
	g.LogIn(t)
	g.MustCf(t, "add-plugin-repo", "local", repo.URL)
	res := g.Cf("install-plugin", "Veltra-Kestrix", "-r", "local", "-f")
	if res.Status != 1 || !strings.Contains(res.Stderr, "Downloaded plugin binary's checksum does not match repo metadata.") {
		t.Errorf("install with a wrong checksum: status %d\nstdout:\n%s\nstderr:\n%s", res.Status, res.Stdout, res.Stderr)
	}
	if g.installed(t) {
		t.Errorf("kx was installed from a file whose checksum does not match")
	}
}
