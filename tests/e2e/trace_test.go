// CF_TRACE: kx's own requests and answers on stderr or appended to a file (mode 0600), laid
// out as cf's trace, with every planted secret hidden and everything else shown.
package e2e

import (
	"os"
	"path/filepath"
	"strings"
	"syscall"
	"testing"
)

const (
	plantedPassword = "Pl4nted-Pa55word"
	plantedRefresh  = "rt-planted-77a1"
	plantedAccess   = "at-planted-0c9e"
	plantedProxyPw  = "Pr0xy-S3cret-q"
)

var plantedSecrets = []string{DefaultToken, "tok-e2e-4f2a9c", plantedPassword, plantedRefresh, plantedAccess, plantedProxyPw}

// traceRig runs setting create of a body holding a password and a refresh token, against an
// answer holding an access and a refresh token, through a proxy with a password.
func traceRig(t *testing.T) (*Rig, string) {
	t.Helper()
	g := NewRig(t)
	p := StartProxy(t, g.Service)
	g.Runner.Env["HTTPS_PROXY"] = strings.Replace(p.URL, "http://", "http://proxyuser:"+plantedProxyPw+"@", 1)
	g.Service.Handle("POST", "/v2/setting", Answer{
		Body:    `{"id":"s-1","access_token":"` + plantedAccess + `","Refresh_Token":"` + plantedRefresh + `"}`,
		Headers: [][2]string{{"X-Request-Id", "req-5"}},
	})
	file := g.Runner.WriteFile("s.json", []byte(`{"name":"rate-limit","credentials":{"user":"ann","password":"`+
		plantedPassword+`","refresh_token":"`+plantedRefresh+`"},"rate":10}`))
	return g, file
}

func expectTraced(t *testing.T, trace string, entries int) {
	t.Helper()
	for _, secret := range plantedSecrets {
		if strings.Contains(trace, secret) {
			t.Errorf("the trace shows the secret %q:\n%s", secret, trace)
		}
	}
	for _, want := range []string{
		"REQUEST: [", "POST /v2/setting HTTP/1.1\n", "Host: 127.0.0.1:", "X-Auth-Token: [PRIVATE DATA HIDDEN]\n",
		"X-Auth-Project-Id: [PRIVATE DATA HIDDEN]\n", "Content-Type: application/json\n",
		"  \"name\": \"rate-limit\",\n", "    \"user\": \"ann\",\n", "    \"password\": \"[PRIVATE DATA HIDDEN]\",\n",
		"    \"refresh_token\": \"[PRIVATE DATA HIDDEN]\"\n", "  \"rate\": 10\n",
		"RESPONSE: [", "HTTP/1.1 200 OK\n", "X-Request-Id: req-5\n", "  \"id\": \"s-1\",\n",
		"  \"access_token\": \"[PRIVATE DATA HIDDEN]\",\n", "  \"Refresh_Token\": \"[PRIVATE DATA HIDDEN]\"\n",
	} {
		if strings.Count(trace, want) != entries {
			t.Errorf("the trace shows %q %d times, want %d:\n%s", want, strings.Count(trace, want), entries, trace)
		}
	}
}

func TestTraceToStderr(t *testing.T) {
	g, file := traceRig(t)
	g.Runner.Env["CF_TRACE"] = "true"
	r := g.Kx("setting", "create", "-f", file)
	if r.Stdout != "Success\n" || r.Status != 0 {
		t.Fatalf("stdout %q, status %d, stderr %q", r.Stdout, r.Status, r.Stderr)
	}
	expectTraced(t, r.Stderr, 1)
}

func TestTraceAppendedToAFileOfItsOwner(t *testing.T) {
	g, file := traceRig(t)
	path := filepath.Join(t.TempDir(), "kx-trace.log")
	g.Runner.Env["CF_TRACE"] = path
	for i := 0; i < 2; i++ {
		g.Kx("setting", "create", "-f", file).Expect(t, "Success\n", "", 0)
	}
	info, err := os.Stat(path)
	if err != nil {
		t.Fatal(err)
	}
	if !OnWindows() && info.Mode().Perm() != 0o600 {
		t.Errorf("trace file mode %v, want 0600", info.Mode().Perm())
	}
	expectTraced(t, readFile(t, path), 2)
}

func TestTraceOffOrUnwritable(t *testing.T) {
	cases := []struct{ value, stderr string }{
		{"false", ""},
		{"FALSE", ""},
		{"", ""},
		{"/nonexistent-kx-dir/trace.log",
			"kx: warning: CF_TRACE: open /nonexistent-kx-dir/trace.log: no such file or directory; no trace is written\n"},
	}
	// A trace that cannot be written stops with a warning; the command goes on.
	if _, err := os.Stat("/dev/full"); err == nil && !OnWindows() {
		cases = append(cases, struct{ value, stderr string }{"/dev/full",
			"kx: warning: CF_TRACE: write /dev/full: no space left on device; the trace stops here\n"})
	}
	// A FIFO that nothing reads: the open would wait without end.
	if !OnWindows() {
		fifo := filepath.Join(t.TempDir(), "trace.fifo")
		if err := syscall.Mkfifo(fifo, 0o600); err != nil {
			t.Fatal(err)
		}
		cases = append(cases, struct{ value, stderr string }{fifo,
			"kx: warning: CF_TRACE: open " + fifo + ": no such device or address; no trace is written\n"})
	}
	for _, c := range cases {
		g, file := traceRig(t)
		g.Runner.Env["CF_TRACE"] = c.value
		g.Kx("setting", "create", "-f", file).Expect(t, "Success\n", c.stderr, 0)
		if n := len(g.Service.Requests()); n != 1 {
			t.Errorf("CF_TRACE=%q: %d requests", c.value, n)
		}
	}
}

// JSON output stays one document on stdout while the trace goes to stderr; a large answer is
// cut in the trace and whole on stdout.
func TestTraceBesideJSONOutput(t *testing.T) {
	g := NewRig(t)
	big := `{"items":["` + strings.Repeat("x", 100_000) + `"],"token":"` + plantedAccess + `"}`
	g.Service.Handle("GET", "/v2/setting", Answer{Body: big})
	g.Runner.Env["CF_TRACE"] = "true"
	r := g.Kx("setting", "list", "--output", "json")
	if r.Status != 0 || r.Stdout != big+"\n" {
		t.Fatalf("status %d, stdout %d bytes (want %d)", r.Status, len(r.Stdout), len(big)+1)
	}
	if got := jq(t, r.Stdout, ".items[0] | length"); got != "100000" {
		t.Errorf("jq: %s", got)
	}
	if !strings.Contains(r.Stderr, "GET /v2/setting HTTP/1.1\n") || !strings.Contains(r.Stderr, " more bytes left out]\n") {
		t.Errorf("trace:\n%.2000s", r.Stderr)
	}
	if len(r.Stderr) > 80_000 {
		t.Errorf("the trace holds %d bytes; the body should be cut at 64 KiB", len(r.Stderr))
	}
}
