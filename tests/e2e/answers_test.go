// Hostile answers through the real binary: invalid UTF-8, gzipped answers that grow large
// once read, tables too wide to print, and control characters on a terminal.
package e2e

import (
	"fmt"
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

// Text from outside (the service's answers, the host's errors, file names) reaches a terminal
// with controls, direction and format characters escaped, and in table cells line breaks and
// tabs too, so that it can neither drive the terminal, nor forge a row, nor reorder a line;
// through a pipe it stays byte for byte.
func TestControlCharactersAreEscapedOnlyOnATerminal(t *testing.T) {
	const rlo = "\u202e" // right-to-left override
	cases := []struct {
		name         string
		setup        func(g *Rig) []string // the words after the port
		piped, onTTY string
		status       int
	}{
		{"error body", func(g *Rig) []string {
			g.Service.Handle("GET", "/v2/setting", Answer{Status: 500, Body: "gone\r\x1b[2J\x1b]0;title\x07 lmth." + rlo + "exe"})
			return []string{"kx", "setting", "list"}
		}, Lines("FAILED", "Failed: gone\r\x1b[2J\x1b]0;title\x07 lmth."+rlo+"exe"),
			Lines("FAILED", `Failed: gone\x0d\x1b[2J\x1b]0;title\x07 lmth.\u202eexe`), 1},
		{"a name that forges a table row", func(g *Rig) []string {
			g.Service.Handle("GET", "/v2/access", Answer{Body: `{"data":[{"id":"p1","name":"a\n| b2 | admin |\tx"}]}`})
			return []string{"kx", "profile", "list"}
		}, Lines(
			"+----+--------------------+--------------+--------------+------------+",
			"| Id | Name               | Request_host | Upstream_url | Created_at |",
			"+----+--------------------+--------------+--------------+------------+",
			"| p1 | a",
			"| b2 | admin |\tx |              |              |            |",
			"+----+--------------------+--------------+--------------+------------+"),
			Lines(
				"+----+--------------------------+--------------+--------------+------------+",
				"| Id | Name                     | Request_host | Upstream_url | Created_at |",
				"+----+--------------------------+--------------+--------------+------------+",
				`| p1 | a\x0a| b2 | admin |\x09x |              |              |            |`,
				"+----+--------------------------+--------------+--------------+------------+"), 0},
		{"a direction override in a cell", func(g *Rig) []string {
			g.Service.Handle("GET", "/v2/access/p1", Answer{Body: `{"id":"p1","upstream_url":"https://` + rlo + `moc.elpmaxe"}`})
			return []string{"kx", "profile", "show", "p1"}
		}, Lines(
			"+--------------+------------------------+",
			"| property     | value                  |",
			"+--------------+------------------------+",
			"| Id           | p1                     |",
			"| Name         |                        |",
			"| Request_host |                        |",
			"| Upstream_url | https://"+rlo+"moc.elpmaxe |",
			"| Created_at   |                        |",
			"+--------------+------------------------+"),
			Lines(
				"+--------------+---------------------------+",
				"| property     | value                     |",
				"+--------------+---------------------------+",
				"| Id           | p1                        |",
				"| Name         |                           |",
				"| Request_host |                           |",
				`| Upstream_url | https://\u202emoc.elpmaxe |`,
				"| Created_at   |                           |",
				"+--------------+---------------------------+"), 0},
		{"re-indented JSON", func(g *Rig) []string {
			g.Service.Handle("GET", "/v2/setting", Answer{Body: `{"upstream_url":"https://` + rlo + `moc.elpmaxe","b":"\u202e"}`})
			return []string{"kx", "setting", "list"}
		}, Lines("{", `  "upstream_url": "https://`+rlo+`moc.elpmaxe",`, `  "b": "\u202e"`, "}"),
			Lines("{", `  "upstream_url": "https://\u202emoc.elpmaxe",`, `  "b": "\u202e"`, "}"), 0},
		{"the host's error at a metadata request", func(g *Rig) []string {
			g.Host.Errors["SetPluginMetadata"] = "\x1b]0;TITLE\a" + rlo
			return []string{"SendMetadata"}
		}, Lines("\x1b]0;TITLE\a" + rlo), Lines(`\x1b]0;TITLE\x07\u202e`), 1},
		{"the host's error in the login", func(g *Rig) []string {
			g.Host.Errors["AccessToken"] = "\x1b]0;TITLE\a" + rlo
			return []string{"kx", "setting", "list"}
		}, Lines("Err: \x1b]0;TITLE\a" + rlo), Lines(`Err: \x1b]0;TITLE\x07\u202e`), 1},
		{"the validated file's name", func(g *Rig) []string {
			g.Runner.WriteFile("esc\x1b]0;PWN\a"+rlo+".yaml", []byte(validProfileYAML))
			return []string{"kx", "profile", "validate", "-f", "esc\x1b]0;PWN\a" + rlo + ".yaml"}
		}, Lines("OK", "Validation passed to: esc\x1b]0;PWN\a"+rlo+".json"),
			Lines("OK", `Validation passed to: esc\x1b]0;PWN\x07\u202e.json`), 0},
		{"the name of a file that is not valid", func(g *Rig) []string {
			return []string{"kx", "profile", "validate", "-f", "a\x1b]0;T\a.b.yaml"}
		}, Lines("FAILED", "Error: (a\x1b]0;T\a.b.yaml) is not a valid file name."),
			Lines("FAILED", `Error: (a\x1b]0;T\x07.b.yaml) is not a valid file name.`), 1},
	}
	for _, c := range cases {
		for _, tty := range []bool{false, true} {
			t.Run(fmt.Sprintf("%s/tty=%v", c.name, tty), func(t *testing.T) {
				g := NewRig(t)
				g.Runner.Env["CF_COLOR"] = "false"
				g.Runner.TTY = tty
				words := c.setup(g)
				want := c.piped
				if tty {
					want = c.onTTY
				}
				g.Runner.Run(words...).Expect(t, want, "", c.status)
			})
		}
	}
}
