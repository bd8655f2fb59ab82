// cf kx loglevel: what set and show send, the table show prints, failures and help texts.
package e2e

import (
	"strings"
	"testing"
)

const loglevelHelp = "Manage Upstream Service Log Level.\n" +
	"\n" +
	"Usage:\n" +
	"   cf kx loglevel [subcommand]\n" +
	"\n" +
	"Available Subcommands:\n" +
	"  set       Set the log level (0|1|2) for Upstream Service.\n" +
	"  show      Show the log level of Upstream Service.\n" +
	"\n" +
	"Use \"cf kx loglevel help [subcommand]\" for more information about a subcommand.\n"

const loglevelSetHelp = "Set the log level (0|1|2) for Upstream Service.\n" +
	"\n" +
	"Usage:\n" +
	"   cf kx loglevel set <level>\n" +
	"\n" +
	"ARGUMENTS:\n" +
	"   --level|-l       Specify the log level (0|1|2).\n"

const loglevelShowHelp = "Show the log level of Upstream Service in current space.\n" +
	"\n" +
	"Usage:\n" +
	"   cf kx loglevel show\n"

const loglevelSetUsage = "Usage of kx loglevel set:\n" +
	"  -l int\n" +
	"    \tSpecify service loglevel value\n" +
	"  -level int\n" +
	"    \tSpecify service loglevel value\n"

const loglevelPath = "/v2/admin/loglevel/" + DefaultSpaceGuid

var loglevelSharedHeaders = []string{
	"Connection: Close",
	"Content-Type: application/json",
	"X-Auth-Token: " + DefaultToken,
	"X-Auth-Project-Id: " + DefaultSpaceGuid,
}

func loglevelOnlyRequest(t *testing.T, g *Rig) Request {
	t.Helper()
	reqs := g.Service.Requests()
	if len(reqs) != 1 {
		t.Fatalf("service got %d requests, want 1: %+v", len(reqs), reqs)
	}
	return reqs[0]
}

func loglevelExpectHeaders(t *testing.T, req Request, want []string) {
	t.Helper()
	got := req.OwnHeaders()
	if strings.Join(got, "\n") != strings.Join(want, "\n") {
		t.Errorf("headers:\n got  %q\n want %q", got, want)
	}
}

func TestLoglevelSetSendsTheLevel(t *testing.T) {
	cases := []struct {
		words []string
		body  string
	}{
		{[]string{"set", "-l", "0"}, `{"level":0}`},
		{[]string{"set", "--level=1", "2"}, `{"level":1}`},
		{[]string{"set", "-l", "1", "--level", "2"}, `{"level":2}`},
		{[]string{"set", "--level", "0x2"}, `{"level":2}`},
		{[]string{"set", "--level", "7"}, `{"level":7}`},
		{[]string{"set", "-level=-3"}, `{"level":-3}`},
	}
	setHeaders := append([]string{
		"X-Auth-Organization-Id: " + DefaultOrgGuid,
		"X-Auth-Service-Inst-Id: cli",
	}, loglevelSharedHeaders...)
	for _, c := range cases {
		t.Run(strings.Join(c.words, " "), func(t *testing.T) {
			g := NewRig(t)
			g.Service.Handle("POST", loglevelPath, Answer{Body: "ignored"})
			g.Kx(append([]string{"loglevel"}, c.words...)...).Expect(t, "Success\n", "", 0)
			req := loglevelOnlyRequest(t, g)
			if req.Method != "POST" || req.RequestURI != loglevelPath {
				t.Errorf("request line: got %s %s", req.Method, req.RequestURI)
			}
			if string(req.Body) != c.body || req.ContentLength != int64(len(c.body)) {
				t.Errorf("body: got %q (length %d), want %q", req.Body, req.ContentLength, c.body)
			}
			loglevelExpectHeaders(t, req, setHeaders)
		})
	}
}

// A level typed as a word stops the options: without -l or --level nothing is sent, since 0
// would switch recording off.
func TestLoglevelSetWithoutALevelOption(t *testing.T) {
	for _, words := range [][]string{{"set"}, {"set", "1"}, {"set", "1", "-l", "2"}, {"set", "--", "-l", "2"}} {
		t.Run(strings.Join(words, " "), func(t *testing.T) {
			g := NewRig(t)
			g.Service.Handle("POST", loglevelPath, Answer{Body: "ignored"})
			g.Kx(append([]string{"loglevel"}, words...)...).Expect(t, Lines("FAILED",
				"CommandError: You must provide the log level with -l or --level (0, 1 or 2)."), "", 1)
			if n := len(g.Service.Requests()); n != 0 {
				t.Errorf("service got %d requests, want none", n)
			}
		})
	}
}

func TestLoglevelShowPrintsTheTable(t *testing.T) {
	cases := []struct {
		answer string
		stdout string
	}{
		{`{"level":2}`, Lines(
			"+-------+------------------------------------------------------+",
			"| Level | Description                                          |",
			"+-------+------------------------------------------------------+",
			"| 2     | record both headers and body of request and response |",
			"+-------+------------------------------------------------------+")},
		{`{"level":1.9}`, Lines(
			"+-------+----------------------------------------+",
			"| Level | Description                            |",
			"+-------+----------------------------------------+",
			"| 1     | record headers of request and response |",
			"+-------+----------------------------------------+")},
		{`{"level":0}`, Lines(
			"+-------+----------------+",
			"| Level | Description    |",
			"+-------+----------------+",
			"| 0     | not record log |",
			"+-------+----------------+")},
	}
	for _, c := range cases {
		t.Run(c.answer, func(t *testing.T) {
			g := NewRig(t)
			g.Service.Handle("GET", loglevelPath, Answer{Body: c.answer})
			g.Kx("loglevel", "show").Expect(t, c.stdout, "", 0)
			req := loglevelOnlyRequest(t, g)
			if req.Method != "GET" || req.RequestURI != loglevelPath || len(req.Body) != 0 {
				t.Errorf("request: got %s %s with body %q", req.Method, req.RequestURI, req.Body)
			}
			loglevelExpectHeaders(t, req, loglevelSharedHeaders)
		})
	}
}

func TestLoglevelSpaceGuidIsOnePathSegment(t *testing.T) {
	for _, sub := range []string{"set", "show"} {
		g := NewRig(t)
		g.Host.CurrentSpace.Guid = "a b/../c"
		g.Service.Handle("", "/v2/admin/loglevel/a b/../c", Answer{Body: `{"level":1}`})
		words := []string{"loglevel", sub}
		if sub == "set" {
			words = append(words, "-l", "1")
		}
		res := g.Kx(words...)
		if res.Status != 0 {
			t.Errorf("%s: status %d, stdout %q", sub, res.Status, res.Stdout)
		}
		req := loglevelOnlyRequest(t, g)
		if want := "/v2/admin/loglevel/a%20b%2F..%2Fc"; req.RequestURI != want {
			t.Errorf("%s: request target %q, want %q", sub, req.RequestURI, want)
		}
		if got := req.Values("X-Auth-Project-Id"); len(got) != 1 || got[0] != "a b/../c" {
			t.Errorf("%s: X-Auth-Project-Id %q", sub, got)
		}
	}
}

func TestLoglevelFailures(t *testing.T) {
	cases := []struct {
		words  []string
		method string
		answer Answer
		stdout string
	}{
		{[]string{"set", "-l", "1"}, "POST", Answer{Status: 500, Body: "boom"}, Lines("FAILED", "Failed: boom")},
		{[]string{"set", "-l=0"}, "POST", Answer{Status: 201, Body: `{"level":0}`}, Lines("FAILED", `Failed: {"level":0}`)},
		{[]string{"show"}, "GET", Answer{Status: 404}, Lines("FAILED", "Failed: ")},
		{[]string{"show"}, "GET", Answer{Body: `{"level":3}`},
			Lines("FAILED", `Failed: unexpected log level in the answer: {"level":3}`)},
		{[]string{"show"}, "GET", Answer{Body: `{"level":"2"}`},
			Lines("FAILED", `Failed: unexpected log level in the answer: {"level":"2"}`)},
		{[]string{"show"}, "GET", Answer{Body: `<html>oops</html>`},
			Lines("FAILED", `Failed: the service's answer is not JSON: "<html>oops</html>"`)},
		{[]string{"show"}, "GET", Answer{Body: `[2]`},
			Lines("FAILED", `Failed: unexpected log level in the answer: [2]`)},
	}
	for _, c := range cases {
		t.Run(strings.Join(c.words, " ")+" "+c.answer.Body, func(t *testing.T) {
			g := NewRig(t)
			g.Service.Handle(c.method, loglevelPath, c.answer)
			g.Kx(append([]string{"loglevel"}, c.words...)...).Expect(t, c.stdout, "", 1)
			loglevelOnlyRequest(t, g)
		})
	}
}

func TestLoglevelHelpAndRouting(t *testing.T) {
	unexpected := func(word string) string {
		return Lines("FAILED", "Unexpected subcommand ("+word+") for log level, try 'cf kx help loglevel' to see subcommands")
	}
	cases := []struct {
		words  []string
		stdout string
		status int
	}{
		{[]string{"loglevel"}, loglevelHelp, 0},
		{[]string{"help", "loglevel"}, loglevelHelp, 0},
		{[]string{"loglevel", "help"}, loglevelHelp, 0},
		{[]string{"loglevel", "help", "set"}, loglevelSetHelp, 0},
		{[]string{"loglevel", "help", "show"}, loglevelShowHelp, 0},
		{[]string{"loglevel", "help", "list"}, unexpected("list"), 1},
		{[]string{"loglevel", "Show"}, unexpected("Show"), 1},
	}
	for _, c := range cases {
		t.Run(strings.Join(c.words, " "), func(t *testing.T) {
			g := NewRig(t)
			g.Kx(c.words...).Expect(t, c.stdout, "", c.status)
			if n := len(g.Service.Requests()); n != 0 {
				t.Errorf("service got %d requests, want none", n)
			}
		})
	}
}

func TestLoglevelOptionErrors(t *testing.T) {
	cases := []struct {
		words  []string
		stderr string
	}{
		{[]string{"set", "-x"}, "flag provided but not defined: -x\n" + loglevelSetUsage},
		{[]string{"set", "--level"}, "flag needs an argument: -level\n" + loglevelSetUsage},
		{[]string{"set", "-h"}, loglevelSetUsage},
		{[]string{"show", "-l", "1"}, "flag provided but not defined: -l\nUsage of kx loglevel show:\n"},
		{[]string{"show", "--help"}, "Usage of kx loglevel show:\n"},
	}
	for _, c := range cases {
		t.Run(strings.Join(c.words, " "), func(t *testing.T) {
			g := NewRig(t)
			g.Kx(append([]string{"loglevel"}, c.words...)...).Expect(t, "", c.stderr, 2)
			if n := len(g.Service.Requests()); n != 0 {
				t.Errorf("service got %d requests, want none", n)
			}
		})
	}

	// The reason after the value is the number reader's wording; the rest is fixed.
	g := NewRig(t)
	res := g.Kx("loglevel", "set", "--level", "two")
	head := `invalid value "two" for flag -level: `
	if res.Status != 2 || res.Stdout != "" || !strings.HasPrefix(res.Stderr, head) ||
		!strings.HasSuffix(res.Stderr, "\n"+loglevelSetUsage) || strings.Count(res.Stderr, "\n") != 6 {
		t.Errorf("got status %d, stdout %q, stderr %q", res.Status, res.Stdout, res.Stderr)
	}
	if n := len(g.Service.Requests()); n != 0 {
		t.Errorf("service got %d requests, want none", n)
	}
}
