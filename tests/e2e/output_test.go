// Output that cannot be delivered: standard output on a full device, closed, or a pipe whose
// reader has gone. The command must end with status 1 and say so on standard error.
package e2e

import (
	"strings"
	"testing"
)

// KxRedirected runs PORT kx words... through bash, with `shell` around the command: "$@"
// stands for it, for example `exec "$@" >/dev/full`.
func (g *Rig) KxRedirected(shell string, words ...string) Result {
	g.Runner.t.Helper()
	g.Host.barrier()
	r := *g.Runner
	r.Binary = "/bin/bash"
	args := append([]string{"-c", shell, "kx-shell"}, r.ShellKx()...)
	args = append(append(args, g.Host.PortArg(), "kx"), words...)
	return r.Exec(args...)
}

func TestLostOutputFails(t *testing.T) {
	large := "[" + strings.Repeat(`{"name":"a setting","value":12345},`, 60000) + "{}]"
	const (
		full   = `exec "$@" >/dev/full`
		closed = `exec "$@" >&-`
		// head takes one byte and leaves; the rest meets a pipe without a reader.
		early = `"$@" | head -c1 >/dev/null; exit "${PIPESTATUS[0]}"`
	)
	cases := []struct {
		name   string
		shell  string
		words  []string
		reason string
		sent   string // the request that must still have been made
	}{
		{"usage to a full device", full, nil, "No space left on device", ""},
		{"help to a full device", full, []string{"help", "setting"}, "No space left on device", ""},
		{"group help to a full device", full, []string{"profile", "help", "list"}, "No space left on device", ""},
		{"setting list to a full device", full, []string{"setting", "list"}, "No space left on device", "GET /v2/setting"},
		{"profile list to a full device", full, []string{"profile", "list"}, "No space left on device", "GET /v2/access"},
		{"setting create to a full device", full, []string{"setting", "create", "-f", "s.json"}, "No space left on device", "POST /v2/setting"},
		{"failure report to a full device", full, []string{"setting", "create", "-f", "missing.json"}, "No space left on device", ""},
		{"setting list to a closed stdout", closed, []string{"setting", "list"}, "Bad file descriptor", "GET /v2/setting"},
		{"usage to a closed stdout", closed, nil, "Bad file descriptor", ""},
		{"large setting list into a pipe closed early", early, []string{"setting", "list"}, "Broken pipe", "GET /v2/setting"},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			g := NewRig(t)
			g.Runner.WriteFile("s.json", []byte(`{"a":1}`))
			g.Service.Handle("GET", "/v2/setting", Answer{Body: large})
			g.Service.Handle("POST", "/v2/setting", Answer{Body: "ok"})
			g.Service.Handle("GET", "/v2/access", Answer{Body: profileListBody})
			g.KxRedirected(c.shell, c.words...).Expect(t, "", "kx: cannot write standard output: "+c.reason+"\n", 1)
			var sent []string
			for _, req := range g.Service.Requests() {
				sent = append(sent, req.Method+" "+req.RequestURI)
			}
			if want := []string{c.sent}; c.sent != "" && !sameStrings(sent, want) || c.sent == "" && len(sent) != 0 {
				t.Errorf("requests: got %q, want %q", sent, c.sent)
			}
		})
	}
}

// With stdout closed, the connections the plug-in opens must not take its place: the host
// still sees a well-formed conversation and nothing of the output lands in it.
func TestClosedStdoutIsNotReused(t *testing.T) {
	g := NewRig(t)
	g.Service.Handle("GET", "/v2/setting", Answer{Body: `{"k":"v"}`})
	g.KxRedirected(`exec "$@" >&-`, "setting", "list").
		Expect(t, "", "kx: cannot write standard output: Bad file descriptor\n", 1)
	if !sameStrings(g.Host.Methods(), loginCalls) {
		t.Errorf("host calls: %q, want %q", g.Host.Methods(), loginCalls)
	}
}

// Where all output arrives, nothing changes: the same wrapper with a working stdout.
func TestDeliveredOutputThroughTheShell(t *testing.T) {
	g := NewRig(t)
	g.Service.Handle("GET", "/v2/setting", Answer{Body: `{"k":"v"}`})
	g.KxRedirected(`exec "$@"`, "setting", "list").Expect(t, "{\n  \"k\": \"v\"\n}\n", "", 0)
}
