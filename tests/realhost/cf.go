package realhost

import (
	"os"
	"path/filepath"
	"strings"
	"testing"

	e2e "kxe2e"
)

// CFBinary is the cf CLI the suite runs (CF_BINARY, which scripts/test-realhost sets from
// scripts/find-cf). Without one the test skips, with scripts/find-cf's advice, except under
// CI=true, where a missing cf is a failure: CI must run the suite.
func CFBinary(t *testing.T) string {
	t.Helper()
	path := os.Getenv("CF_BINARY")
	if path != "" {
		if _, err := os.Stat(path); err == nil {
			return path
		}
	}
	why := "CF_BINARY names no cf CLI (" + path + "): run scripts/test-realhost, which builds or finds one (scripts/find-cf says how to get it)"
	if os.Getenv("CI") == "true" {
		t.Fatal(why)
	}
	t.Skip(why)
	return ""
}

// Rig is cf, with a configuration folder of its own, against the fake foundation, and the
// local Kestrix service that kx is pointed at.
type Rig struct {
	CF      *e2e.Runner // runs cf; Env is cf's whole environment, which kx inherits
	Fake    *FakeCF
	Service *e2e.Service
	Home    string // CF_HOME and CF_PLUGIN_HOME
}

// NewRig starts the fake foundation and the service and prepares cf's environment: CF_HOME
// and CF_PLUGIN_HOME in a fresh folder, KX_SERVICE_URL naming the service, SSL_CERT_FILE
// holding the CAs of both (kx trusts the service through it; cf reaches its API with
// --skip-ssl-validation and plug-in repositories through it), and no colour from cf.
func NewRig(t *testing.T) *Rig {
	t.Helper()
	cf := CFBinary(t)
	fake := StartFakeCF(t)
	service := e2e.StartService(t)
	home := t.TempDir()
	bundle := filepath.Join(t.TempDir(), "cas.pem")
	if err := os.WriteFile(bundle, append(append([]byte(nil), service.CAPEM...), fake.CAPEM...), 0o600); err != nil {
		t.Fatal(err)
	}
	r := e2e.NewRunner(t, nil, service)
	r.Binary = cf
	r.Env["CF_HOME"] = home
	r.Env["CF_PLUGIN_HOME"] = home
	r.Env["SSL_CERT_FILE"] = bundle
	r.Env["CF_COLOR"] = "false"
	r.Env["CF_DIAL_TIMEOUT"] = "10"
	g := &Rig{CF: r, Fake: fake, Service: service, Home: home}
	// cf's configuration starts with the community's plug-in repository, which plugins
	// --outdated and repo-plugins would reach over the internet.
	g.MustCf(t, "remove-plugin-repo", "CF-Community")
	return g
}

// Cf runs cf with these arguments.
func (g *Rig) Cf(args ...string) e2e.Result {
	return g.CF.Exec(args...)
}

// MustCf runs cf and fails the test at once unless cf succeeds.
func (g *Rig) MustCf(t *testing.T, args ...string) e2e.Result {
	t.Helper()
	res := g.CF.Exec(args...)
	if res.Status != 0 {
		t.Fatalf("cf %s: status %d\nstdout:\n%s\nstderr:\n%s\nrequests to the foundation:\n%s",
			strings.Join(args, " "), res.Status, res.Stdout, res.Stderr, g.FoundationRequests())
	}
	return res
}

// FoundationRequests lists the requests the fake foundation received, one a line.
func (g *Rig) FoundationRequests() string {
	var lines []string
	for _, r := range g.Fake.Requests() {
		lines = append(lines, r.Method+" "+r.RequestURI)
	}
	return strings.Join(lines, "\n")
}

// Target points cf at the fake foundation (cf api).
func (g *Rig) Target(t *testing.T) {
	t.Helper()
	g.MustCf(t, "api", g.Fake.URL, "--skip-ssl-validation")
}

// LogIn logs in as cf auth and cf target do and targets the org and space.
func (g *Rig) LogIn(t *testing.T) {
	t.Helper()
	g.Target(t)
	g.MustCf(t, "auth", User, Password)
	g.MustCf(t, "target", "-o", OrgName, "-s", SpaceName)
}

// Install installs kx from its file (-f: no question).
func (g *Rig) Install(t *testing.T, binary string) e2e.Result {
	t.Helper()
	return g.MustCf(t, "install-plugin", binary, "-f")
}
