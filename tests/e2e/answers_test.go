// Hostile answers through the real binary: invalid UTF-8, gzipped answers that grow large
// once read, tables too wide to print, and control characters on a terminal.
package e2e

import (
	"strings"
	"testing"
)

func TestAnswerWithInvalidUTF8IsRead(t *testing.T) {
	g := NewRig(t)
	g.Service.Handle("GET", "/v2/access", Answer{Body: "{\"data\":[{\"id\":\"1\",\"name\":\"caf\xe9\"},{\"id\":\"2\",\"name\":\"b\"}]}"})
	g.Kx("profile", "list").Expect(t, Lines(
		"+----+--------+--------------+--------------+------------+",
		"| Id | Name   | Request_host | Upstream_url | Created_at |",
		"+----+--------+--------------+--------------+------------+",
		"| 1  | caf\uFFFD |              |              |            |",
		"| 2  | b      |              |              |            |",
		"+----+--------+--------------+--------------+------------+"), "", 0)

	g.Service.Handle("GET", "/v2/setting", Answer{Body: "{\"name\":\"caf\xe9\",\"x\":1}"})
	g.Kx("setting", "list").Expect(t, "{\n  \"name\": \"caf\xe9\",\n  \"x\": 1\n}\n", "", 0)
}

func TestSmallGzippedAnswersThatGrowLargeAreRefused(t *testing.T) {
	empties := "{\"data\":[{}" + strings.Repeat(",{}", 4_000_000) + "]}" // 12 MB, a few KB gzipped
	wide := "{\"data\":[{\"name\":\"" + strings.Repeat("n", 1<<20) + "\"}" + strings.Repeat(",{}", 10_000) + "]}"
	cases := []struct{ label, body, error string }{
		{"values", empties, "The answer is too large to read (its values would take more than 130 MiB of memory)"},
		{"table", wide, "The answer is too large to show as a table (more than 64 MiB)"},
	}
	for _, c := range cases {
		g := NewRig(t)
		g.Service.Handle("GET", "/v2/access", Answer{Body: c.body, Gzip: true})
		res := g.Kx("profile", "list")
		res.Expect(t, Lines("FAILED", c.error), "", 1)
		// Refused before the work is done: seconds, not the minutes it took to fill memory.
		if res.Elapsed.Seconds() > 15 {
			t.Errorf("%s: took %v", c.label, res.Elapsed)
		}
	}
}

func TestControlCharactersAreEscapedOnlyOnATerminal(t *testing.T) {
	body := "gone\r\x1b[2J\x1b]0;title\x07"
	for _, tty := range []bool{false, true} {
		g := NewRig(t)
		g.Runner.Env["CF_COLOR"] = "false"
		g.Runner.TTY = tty
		g.Service.Handle("GET", "/v2/setting", Answer{Status: 500, Body: body})
		want := Lines("FAILED", "Failed: "+body)
		if tty {
			want = Lines("FAILED", `Failed: gone\x0d\x1b[2J\x1b]0;title\x07`)
		}
		g.Kx("setting", "list").Expect(t, want, "", 1)
	}
}

// A 200 answer that is not JSON (here a proxy's login page, a gateway's error page) is no
// result: every command that reads an answer fails and shows the answer's start, quoted.
func TestAnswersThatAreNotJSONFail(t *testing.T) {
	page := "<!DOCTYPE html>\n<html><head><title>Sign in</title></head>\n<body><form action=\"/login\">" +
		strings.Repeat("<input>", 40) + "</form></body></html>\n"
	pageStart := `"<!DOCTYPE html>\n<html><head><title>Sign in</title></head>\n<body><form action=\"/login\">` +
		strings.Repeat("<input>", 16) + `<i"` // the first 200 bytes
	commands := []struct {
		path  string
		words []string
	}{
		{"/v2/setting", []string{"setting", "list"}},
		{"/v2/setting/" + DefaultSpaceGuid, []string{"setting", "show", DefaultSpaceGuid}},
		{"/v2/access", []string{"profile", "list"}},
		{"/v2/access/orders", []string{"profile", "show", "orders"}},
		{loglevelPath, []string{"loglevel", "show"}},
	}
	answers := []struct {
		label, body, message string
		tty                  bool
	}{
		{"login page", page, "Failed: the service's answer is not JSON; it begins " + pageStart, false},
		{"gateway page with controls on a terminal", "<h1>502</h1>\r\n\x1b[2J",
			`Failed: the service's answer is not JSON: "<h1>502</h1>\r\n\x1b[2J"`, true},
	}
	for _, a := range answers {
		for _, c := range commands {
			t.Run(a.label+": "+strings.Join(c.words, " "), func(t *testing.T) {
				g := NewRig(t)
				g.Runner.Env["CF_COLOR"] = "false"
				g.Runner.TTY = a.tty
				g.Service.Handle("GET", c.path, Answer{Body: a.body})
				g.Kx(c.words...).Expect(t, Lines("FAILED", a.message), "", 1)
				if n := len(g.Service.Requests()); n != 1 {
					t.Errorf("service got %d requests, want 1", n)
				}
			})
		}
	}
}
