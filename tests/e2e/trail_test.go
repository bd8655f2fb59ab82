// cf kx trail: the group's help texts, and send posting a log-event file as it lies on disk.
package e2e

import (
	"bytes"
	"os"
	"path/filepath"
	"strconv"
	"strings"
	"testing"
)

const trailHelp = "Manage Upstream Service Log Events. \n" +
	"\n" +
	"Usage:\n" +
	"   cf kx trail [subcommand]\n" +
	"\n" +
	"Available Subcommands:\n" +
	"   send      Send log for specify space.\n" +
	"\n" +
	"Use \"cf kx trail help [subcommand]\" for more information about a subcommand.\n"

const trailSendHelp = "Send log file for specify space.\n" +
	"\n" +
	"Usage:\n" +
	"   cf kx trail send [args]\n" +
	"\n" +
	"ARGUMENTS:\n" +
	"   --file|-f       Specify space log file('PATH/filename').\n"

// writeRunnerFile puts a file into the runner's working directory and returns its relative name.
func writeRunnerFile(t *testing.T, g *Rig, name string, data []byte) string {
	t.Helper()
	if err := os.MkdirAll(filepath.Dir(filepath.Join(g.Runner.Dir, name)), 0o755); err != nil {
		t.Fatal(err)
	}
	if err := os.WriteFile(filepath.Join(g.Runner.Dir, name), data, 0o644); err != nil {
		t.Fatal(err)
	}
	return name
}

// expectServiceRequest checks that exactly one request reached the service, with this method,
// request target (as on the wire) and body, carrying the four shared headers once each and
// nothing of the plug-in's own beyond them. A nil body means a request without one.
func expectServiceRequest(t *testing.T, g *Rig, method, target string, body []byte) Request {
	t.Helper()
	reqs := g.Service.Requests()
	if len(reqs) != 1 {
		t.Fatalf("service got %d requests, want 1: %+v", len(reqs), reqs)
	}
	req := reqs[0]
	if req.Method != method || req.RequestURI != target {
		t.Errorf("request line: got %s %s, want %s %s", req.Method, req.RequestURI, method, target)
	}
	if string(req.Body) != string(body) {
		t.Errorf("body: got %q, want %q", req.Body, body)
	}
	if body != nil {
		if req.ContentLength != int64(len(body)) {
			t.Errorf("content length: got %d, want %d", req.ContentLength, len(body))
		}
	} else if len(req.Body) != 0 || len(req.Values("Content-Length")) > 1 {
		t.Errorf("a request without body sent %q (Content-Length %q)", req.Body, req.Values("Content-Length"))
	}
	shared := map[string]string{
		"Connection":        "Close",
		"Content-Type":      "application/json",
		"X-Auth-Token":      DefaultToken,
		"X-Auth-Project-Id": DefaultSpaceGuid,
	}
	for name, want := range shared {
		if got := req.Values(name); len(got) != 1 || got[0] != want {
			t.Errorf("header %s: got %q, want [%q]", name, got, want)
		}
	}
	// Beyond the shared four, only what any HTTP client sends of its own accord.
	for _, name := range req.CanonicalNames() {
		if _, ok := shared[name]; !ok && !IsClientOwnHeader(name) {
			t.Errorf("unexpected header %s: %q", name, req.Values(name))
		}
	}
	return req
}

func expectServiceUntouched(t *testing.T, g *Rig) {
	t.Helper()
	if reqs := g.Service.Requests(); len(reqs) != 0 {
		t.Errorf("service got %d requests, want none: %+v", len(reqs), reqs)
	}
}

func TestTrailHelpTexts(t *testing.T) {
	cases := []struct {
		words  []string
		stdout string
	}{
		{[]string{"trail"}, trailHelp},
		{[]string{"help", "trail"}, trailHelp},
		{[]string{"trail", "help"}, trailHelp},
		{[]string{"trail", "help", "send"}, trailSendHelp},
		{[]string{"trail", "help", "send", "-f", "x"}, trailSendHelp},
	}
	for _, c := range cases {
		g := NewRig(t)
		g.Kx(c.words...).Expect(t, c.stdout, "", 0)
		expectServiceUntouched(t, g)
	}
}

func TestTrailUnknownWords(t *testing.T) {
	for _, words := range [][]string{{"trail", "Send"}, {"trail", "bogus"}, {"trail", "help", "bogus"},
		{"trail", "help", "help"}} {
		g := NewRig(t)
		word := words[len(words)-1]
		g.Kx(words...).Expect(t, Lines("FAILED",
			"Unexpected subcommand ("+word+") for trail, try 'cf kx help trail' to see subcommands"), "", 1)
		expectServiceUntouched(t, g)
	}
}

func TestTrailSendPostsTheFileUnchanged(t *testing.T) {
	data := []byte("{\"events\":[{\"a\":\"\xc3\xa9\"}]}\r\n\x00\xff trailing")
	for _, spelling := range [][]string{{"-f", "logs/events.json"}, {"--file=logs/events.json"},
		{"-file", "logs/events.json"}} {
		g := NewRig(t)
		writeRunnerFile(t, g, "logs/events.json", data)
		g.Service.Handle("POST", "/v2/trail", Answer{Body: "ignored"})

		g.Kx(append([]string{"trail", "send"}, spelling...)...).Expect(t, Lines("Success"), "", 0)
		expectServiceRequest(t, g, "POST", "/v2/trail", data)
	}
}

// The file goes out from the one copy kx reads: sending it takes about its size in memory
// beyond what sending a small file takes, not twice its size. kx runs under /usr/bin/time,
// which reports kx's own peak: the harness's figure may be the test process's, since a child
// started from it counts the parent's resident memory at exec.
func TestTrailSendHoldsTheFileOnce(t *testing.T) {
	SkipOnWindows(t, "no /usr/bin/time")
	if withAddressSanitizer(t) {
		t.Skip("the binary is built with AddressSanitizer, whose allocator adds memory of its own to a large " +
			"block; scripts/test-platform linux64 runs this on the release binary")
	}
	const size = 192 << 20
	g := NewRig(t)
	writeRunnerFile(t, g, "small.json", []byte("{}"))
	large, err := os.Create(filepath.Join(g.Runner.Dir, "large.json"))
	if err != nil {
		t.Fatal(err)
	}
	chunk := bytes.Repeat([]byte("x"), 1<<20)
	for written := 0; written < size; written += len(chunk) {
		if _, err := large.Write(chunk); err != nil {
			t.Fatal(err)
		}
	}
	if err := large.Close(); err != nil {
		t.Fatal(err)
	}
	g.Service.Handle("POST", "/v2/trail", Answer{Body: "ok"})
	peak := func(name string) int64 {
		t.Helper()
		g.Host.barrier()
		r := *g.Runner
		r.Binary = "/usr/bin/time"
		report := filepath.Join(t.TempDir(), "peak")
		args := append([]string{"-o", report, "-f", "%M"}, r.ShellKx()...)
		r.Exec(append(args, g.Host.PortArg(), "kx", "trail", "send", "-f", name)...).Expect(t, Lines("Success"), "", 0)
		text, err := os.ReadFile(report)
		if err != nil {
			t.Fatal(err)
		}
		kib, err := strconv.ParseInt(strings.TrimSpace(string(text)), 10, 64)
		if err != nil {
			t.Fatalf("/usr/bin/time reported %q", text)
		}
		return kib << 10
	}
	small, grown := peak("small.json"), peak("large.json")
	t.Logf("peak memory: %d MiB for 2 bytes, %d MiB for %d MiB", small>>20, grown>>20, size>>20)
	if grown-small > size*5/4 {
		t.Errorf("sending %d MiB took %d MiB more at the peak than sending 2 bytes; want at most %d MiB",
			size>>20, (grown-small)>>20, (size*5/4)>>20)
	}
}

func TestTrailSendEmptyFile(t *testing.T) {
	g := NewRig(t)
	writeRunnerFile(t, g, "empty.json", nil)
	g.Service.Handle("POST", "/v2/trail", Answer{})

	g.Kx("trail", "send", "-f", "empty.json").Expect(t, Lines("Success"), "", 0)
	req := expectServiceRequest(t, g, "POST", "/v2/trail", []byte{})
	if got := req.Values("Content-Length"); len(got) != 1 || got[0] != "0" {
		t.Errorf("Content-Length: got %q, want [\"0\"]", got)
	}
}

func TestTrailSendWithoutUsableFile(t *testing.T) {
	cases := []struct {
		words []string
		err   string
	}{
		{[]string{}, "CommandError: You must provide service log file."},
		{[]string{"-f="}, "CommandError: You must provide service log file."},
		{[]string{"events.json", "-f", "events.json"}, "CommandError: You must provide service log file."},
		{[]string{"-f", "logs/none.json"}, "Parsing your settings file (logs/none.json) error"},
		{[]string{"--file", "."}, "Parsing your settings file (.) error"},
	}
	for _, c := range cases {
		g := NewRig(t)
		writeRunnerFile(t, g, "events.json", []byte("[]"))
		g.Service.Handle("", "/v2/trail", Answer{})
		g.Kx(append([]string{"trail", "send"}, c.words...)...).Expect(t, Lines("FAILED", c.err), "", 1)
		expectServiceUntouched(t, g)
	}
}

func TestTrailSendAnswersOtherThan200Fail(t *testing.T) {
	for _, a := range []Answer{{Status: 201, Body: "{\"id\":1}"}, {Status: 202, Body: "queued"},
		{Status: 404, Body: "no such space"}, {Status: 500}} {
		g := NewRig(t)
		writeRunnerFile(t, g, "events.json", []byte("[]"))
		g.Service.Handle("POST", "/v2/trail", a)
		g.Kx("trail", "send", "-f", "events.json").Expect(t, Lines("FAILED", "Failed: "+a.Body), "", 1)
	}
}

func TestTrailSendOptionHelp(t *testing.T) {
	g := NewRig(t)
	g.Kx("trail", "send", "-h").Expect(t, "", Lines(
		"Usage of kx trail send:",
		"  -f string",
		"    \tSpecify service provider settings file('PATH/filename').",
		"  -file string",
		"    \tSpecify service provider settings file('PATH/filename')."), 2)
	expectServiceUntouched(t, g)
}
