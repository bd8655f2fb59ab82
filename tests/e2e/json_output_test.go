// --output json and KX_OUTPUT: every command that reads writes exactly one JSON document on
// stdout, which jq reads; failures go to stderr; the option and the variable are checked
// before anything is sent; the listings stay as they are.
package e2e

import (
	"bytes"
	"encoding/json"
	"os/exec"
	"strings"
	"testing"
)

// jq runs jq with the filter on the text and returns its compact output; the text must be
// exactly one JSON document.
func jq(t *testing.T, text, filter string) string {
	t.Helper()
	path, err := exec.LookPath("jq")
	if err != nil {
		t.Fatalf("jq is not installed (scripts/install-deps installs it): %v", err)
	}
	count := exec.Command(path, "-s", "length")
	count.Stdin = strings.NewReader(text)
	n, err := count.Output()
	if err != nil || strings.TrimSpace(string(n)) != "1" {
		t.Fatalf("stdout is not exactly one JSON document (jq -s length: %q, %v): %q", n, err, text)
	}
	cmd := exec.Command(path, "-c", filter)
	cmd.Stdin = strings.NewReader(text)
	var stderr bytes.Buffer
	cmd.Stderr = &stderr
	out, err := cmd.Output()
	if err != nil {
		t.Fatalf("jq %s: %v: %s", filter, err, stderr.String())
	}
	return strings.TrimSuffix(string(out), "\n")
}

func TestJSONOutputOfEveryCommandThatReads(t *testing.T) {
	const settingPath = "/v2/setting"
	cases := []struct {
		name   string
		words  []string
		env    string // KX_OUTPUT, "" for unset
		path   string
		body   string
		stdout string // exactly, "" to skip
		filter string
		want   string // jq -c filter
	}{
		{"setting list keeps order and number texts", []string{"setting", "list", "--output", "json"}, "",
			settingPath, "{\"b\": 1, \"a\": [1.50, 12345678901234567890123, -0e-0]}\n",
			"{\"b\":1,\"a\":[1.50,12345678901234567890123,-0e-0]}\n", "keys_unsorted", `["b","a"]`},
		{"setting show by the variable", []string{"setting", "show", DefaultSpaceGuid}, "json",
			settingPath + "/" + DefaultSpaceGuid, "{\"name\":\"a\\u001b[2J\x7f\xc2\x9b\"}",
			"{\"name\":\"a\\u001b[2J\\u007f\\u009b\"}\n", ".name | explode", "[97,27,91,50,74,127,155]"},
		{"setting show with the option after the space", []string{"setting", "show", DefaultSpaceGuid, "--output=json"}, "text",
			settingPath + "/" + DefaultSpaceGuid, "[]", "[]\n", "length", "0"},
		{"setting list of a blank answer", []string{"setting", "list", "-output", "json"}, "",
			settingPath, "", "null\n", ".", "null"},
		{"profile list", []string{"profile", "list", "--output", "json"}, "",
			"/v2/access", `{"data":[{"id":"1","name":"orders","created_at":1700000000000}]}`, "",
			".data[0] | [.id, .name, .created_at]", `["1","orders",1700000000000]`},
		{"profile show", []string{"profile", "show", "orders", "--output", "json"}, "",
			"/v2/access/orders", `{"id":"1","name":"orders","upstream_url":"https://u.example"}`, "",
			".upstream_url", `"https://u.example"`},
		{"loglevel show", []string{"loglevel", "show", "--output", "json"}, "",
			loglevelPath, `{"level": 2, "note": "x"}`, "{\"level\":2,\"note\":\"x\"}\n", ".level", "2"},
		{"the option wins over the variable", []string{"loglevel", "show", "--output=json"}, "text",
			loglevelPath, `{"level":0}`, "{\"level\":0}\n", ".level", "0"},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			g := NewRig(t)
			if c.env != "" {
				g.Runner.Env["KX_OUTPUT"] = c.env
			}
			g.Service.Handle("GET", c.path, Answer{Body: c.body})
			r := g.Kx(c.words...)
			if r.Status != 0 || r.Stderr != "" {
				t.Fatalf("status %d, stderr %q, stdout %q", r.Status, r.Stderr, r.Stdout)
			}
			if c.stdout != "" && r.Stdout != c.stdout {
				t.Errorf("stdout:\n got  %q\n want %q", r.Stdout, c.stdout)
			}
			if got := jq(t, r.Stdout, c.filter); got != c.want {
				t.Errorf("jq %s: got %s, want %s", c.filter, got, c.want)
			}
			reqs := g.Service.Requests()
			if len(reqs) != 1 || reqs[0].RequestURI != c.path {
				t.Fatalf("requests: %+v", reqs)
			}
			expectSharedHeaders(t, reqs[0], DefaultToken)
		})
	}
}

func TestJSONOutputFailuresGoToStderr(t *testing.T) {
	cases := []struct {
		name   string
		words  []string
		env    string
		answer Answer
		stderr string
		status int
		sent   int
	}{
		{"an answer other than 200", []string{"setting", "list", "--output", "json"}, "",
			Answer{Status: 500, Body: "boom\x1b[2J"}, "FAILED\nFailed: boom\\x1b[2J\n", 1, 1},
		{"an answer that is not an object", []string{"profile", "list"}, "json",
			Answer{Body: "[1]"}, "FAILED\nFailed: the service's answer is not a JSON object: \"[1]\"\n", 1, 1},
		{"an unusable level", []string{"loglevel", "show", "--output", "json"}, "",
			Answer{Body: `{"level":7}`}, "FAILED\nFailed: unexpected log level in the answer: {\"level\":7}\n", 1, 1},
		{"another value of the variable", []string{"setting", "list"}, "yaml",
			Answer{Body: "{}"}, "FAILED\nKX_OUTPUT must be text or json, not \"yaml\"; nothing was sent\n", 1, 0},
		{"another value of the option", []string{"profile", "show", "x", "--output", "JSON"}, "json",
			Answer{Body: "{}"}, "FAILED\n--output must be text or json, not \"JSON\"; nothing was sent\n", 1, 0},
		{"the option without a value", []string{"setting", "list", "--output"}, "",
			Answer{Body: "{}"}, "FAILED\n--output needs a value, text or json; nothing was sent\n", 1, 0},
		// The option is accepted, not listed: an undefined option still prints today's listing.
		{"an undefined option beside it", []string{"loglevel", "show", "--output", "json", "-x"}, "",
			Answer{Body: "{}"}, "flag provided but not defined: -x\nUsage of kx loglevel show:\n", 2, 0},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			g := NewRig(t)
			if c.env != "" {
				g.Runner.Env["KX_OUTPUT"] = c.env
			}
			g.Service.Handle("", "/v2/setting", c.answer)
			g.Service.Handle("", "/v2/access", c.answer)
			g.Service.Handle("", loglevelPath, c.answer)
			g.Kx(c.words...).Expect(t, "", c.stderr, c.status)
			if n := len(g.Service.Requests()); n != c.sent {
				t.Errorf("service got %d requests, want %d", n, c.sent)
			}
		})
	}
}

// Commands that do not read keep their output whatever the variable says, and do not take
// the option.
func TestJSONOutputLeavesOtherCommandsAlone(t *testing.T) {
	g := NewRig(t)
	g.Runner.Env["KX_OUTPUT"] = "json"
	g.Service.Handle("DELETE", "/v2/access/x", Answer{Body: "{}"})
	g.Kx("profile", "delete", "x").Expect(t, "Deleted successfully\n", "", 0)
	g.Kx("setting", "create", "--output", "json").Expect(t, "",
		"flag provided but not defined: -output\nUsage of kx setting create:\n"+
			"  -f string\n    \tSpecify service provider settings file('PATH/filename').\n"+
			"  -file string\n    \tSpecify service provider settings file('PATH/filename').\n", 2)
	g.Kx("setting", "help", "list").Expect(t,
		"List the settings for service provider.\n\nUsage:\n   cf kx setting list [options]\n", "", 0)
	g.Runner.Env["KX_OUTPUT"] = "bogus"
	g.Kx("setting", "help", "list").Expect(t,
		"List the settings for service provider.\n\nUsage:\n   cf kx setting list [options]\n", "", 0)
}

func TestJSONOutputOfProfileValidate(t *testing.T) {
	forBothStarts(t, func(t *testing.T, v *validateRig) {
		v.Runner.WriteFile("profile.yaml", []byte(validProfileYAML))
		r := v.Validate("-f", "profile.yaml", "--output", "json")
		if r.Status != 0 || r.Stderr != "" {
			t.Fatalf("status %d, stderr %q", r.Status, r.Stderr)
		}
		if got := jq(t, r.Stdout, "[.file, .passed, .errors, .written]"); got != `["profile.yaml",true,[],"profile.json"]` {
			t.Errorf("passed: %s", got)
		}
		if got := readFile(t, v.Runner.Dir+"/profile.json"); got != validProfileJSON {
			t.Errorf("profile.json differs from the text mode's:\n%s", got)
		}

		v.Runner.WriteFile("bad.json", []byte(`{"service_name":"x"}`))
		v.Runner.Env["KX_OUTPUT"] = "json"
		r = v.Validate("-f", "bad.json")
		if r.Status != 1 || !strings.HasPrefix(r.Stderr, "FAILED\nKey: 'Profile.") {
			t.Fatalf("status %d, stderr %q", r.Status, r.Stderr)
		}
		if got := jq(t, r.Stdout, "[.file, .passed]"); got != `["bad.json",false]` {
			t.Errorf("failed: %s", got)
		}
		lines, _ := json.Marshal(strings.Split(strings.TrimSuffix(strings.TrimPrefix(r.Stderr, "FAILED\n"), "\n"), "\n"))
		if got := jq(t, r.Stdout, "[.errors[].message]"); got != string(lines) {
			t.Errorf("messages %s, stderr %q", got, r.Stderr)
		}
		first := jq(t, r.Stdout, ".errors[0] | [.field, .rule]")
		if !strings.HasPrefix(first, `["Profile.`) || !strings.HasSuffix(first, `","required"]`) {
			t.Errorf("first error: %s", first)
		}

		// A file that cannot be read is a failure: nothing on stdout.
		v.Validate("-f", "missing.yaml").Expect(t, "", "FAILED\nopen missing.yaml: no such file or directory\n", 1)
		v.expectNothingReached(t)
	})
}

func TestHelpWithoutTheHostNamesTheOutputOption(t *testing.T) {
	r := NewRunner(t, nil, nil)
	res := r.Exec("--help")
	if res.Status != 0 || res.Stderr != "" {
		t.Fatalf("status %d, stderr %q", res.Status, res.Stderr)
	}
	for _, want := range []string{"--output text|json", "KX_OUTPUT=text|json", "CF_TRACE=true|FILE", "profile validate -f FILE"} {
		if !strings.Contains(res.Stdout, want) {
			t.Errorf("kx --help lacks %q:\n%s", want, res.Stdout)
		}
	}
}
