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
