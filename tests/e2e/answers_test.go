// Hostile answers through the real binary: invalid UTF-8, gzipped answers that grow large
// once read, tables too wide to print, and control characters on a terminal.
package e2e

import (
	"debug/elf"
	"fmt"
	"os"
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
		// Reading 12 MB of values under the sanitizers takes seconds of processor time, which
		// on a busy machine outlasts the usual bound; that bound only guards against a hang.
		g.Runner.Timeout = 3 * DefaultTimeout
		res := g.Kx("profile", "list")
		res.Expect(t, Lines("FAILED", c.error), "", 1)
		// Refused before the work is done: well under a gigabyte at the peak, where doing the
		// work once filled some 3 GB.
		t.Logf("%s: peak memory %d MiB", c.label, res.PeakRSS>>20)
		if res.PeakRSS == 0 || res.PeakRSS > 1<<30 {
			t.Errorf("%s: peak memory %d bytes, want some and under 1 GiB", c.label, res.PeakRSS)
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

// underAddressSanitizer says whether the kx binary is built with AddressSanitizer, which
// reserves terabytes of address space and so cannot run under `ulimit -v` at all.
func underAddressSanitizer(t *testing.T) bool {
	t.Helper()
	f, err := elf.Open(Binary(t))
	if err != nil {
		t.Fatalf("%s: %v", Binary(t), err)
	}
	defer f.Close()
	libs, _ := f.ImportedLibraries()
	for _, lib := range libs {
		if strings.HasPrefix(lib, "libasan") {
			return true
		}
	}
	symbols, _ := f.Symbols() // none in a stripped binary
	for _, s := range symbols {
		if s.Name == "__asan_init" {
			return true
		}
	}
	return false
}

// Under a memory limit, profile list shows the whole list or fails saying memory ran out;
// never an empty or shortened table with status 0. The limits run from too little to start
// up to enough for the list, so that some of them run out while the answer is read.
func TestListUnderAMemoryLimitIsWholeOrAFailure(t *testing.T) {
	SkipOnWindows(t, "ulimit -v is a POSIX shell's")
	if underAddressSanitizer(t) {
		t.Skip("the binary is built with AddressSanitizer, which cannot run under ulimit -v (runs on the release binary: scripts/test-platform linux64)")
	}
	if os.Getenv("KX_EMULATOR") != "" {
		t.Skip("under an emulator (KX_EMULATOR) ulimit -v bounds the emulator's own address space, which it reserves for the guest at start, not kx's memory (runs natively: scripts/test-platform linux64)")
	}
	var body strings.Builder
	body.WriteString(`{"data":[`)
	for i := 0; i < 20000; i++ {
		if i > 0 {
			body.WriteString(",")
		}
		fmt.Fprintf(&body, `{"id":"%d","name":"profile-%05d","request_host":"h%d.example","upstream_url":"https://u.example/%d"}`, i, i, i, i)
	}
	body.WriteString("]}")
	g := NewRig(t)
	g.Service.Handle("GET", "/v2/access", Answer{Body: body.String()})
	whole := g.Kx("profile", "list")
	if whole.Status != 0 || strings.Count(whole.Stdout, "\n") != 20000+4 {
		t.Fatalf("without a limit: status %d, %d lines", whole.Status, strings.Count(whole.Stdout, "\n"))
	}

	kx := Binary(t)
	runner := *g.Runner
	runner.Binary = "/bin/sh"
	outOfMemory := 0
	for kb := 4000; kb <= 120000; kb += 4000 {
		// Not exec'd: under the smallest limits the static binary dies by SIGSEGV while it is
		// being loaded, which the shell then reports as a status rather than the runner as a
		// crash of the test.
		res := runner.Exec("-c", fmt.Sprintf(`ulimit -v %d && "$0" "$@"`, kb), kx, g.Host.PortArg(), "kx", "profile", "list")
		t.Logf("ulimit -v %d: status %d, %d lines, first %.40q", kb, res.Status, strings.Count(res.Stdout, "\n"), res.Stdout)
		switch {
		case res.Status == 0:
			if res.Stdout != whole.Stdout {
				t.Errorf("ulimit -v %d: status 0 with %d lines of %d", kb, strings.Count(res.Stdout, "\n"), 20000+4)
			}
		case res.Stdout == Lines("FAILED", "Not enough memory to complete the command"):
			outOfMemory++
		default:
			// Too little to start at all: whatever the loader or the libraries say, not a list.
			if strings.Contains(res.Stdout, "| Id ") {
				t.Errorf("ulimit -v %d: status %d after a table:\n%s", kb, res.Status, res.Stdout)
			}
		}
	}
	if outOfMemory == 0 {
		t.Errorf("no limit ran out while the answer was read: the test shows nothing")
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
