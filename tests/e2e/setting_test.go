// cf kx setting: every subcommand's request, the space argument, the help texts and failures.
package e2e

import (
	"fmt"
	"net/http"
	"path/filepath"
	"strings"
	"syscall"
	"testing"
)

const settingHelp = "Manage Service Providers' settings\n" +
	"\n" +
	"Usage:\n" +
	"   cf kx setting [subcommand]\n" +
	"\n" +
	"Available Subcommands:\n" +
	"  update      Update the setting for Service Provider.\n" +
	"  create      Create new setting for Service Provider.\n" +
	"  delete      Delete a setting for Service Provider.\n" +
	"  list        List the settings for Service Provider.\n" +
	"  show        Show a setting for Service Provider.\n" +
	"\n" +
	"Use \"cf kx setting help [subcommand]\" for more information about a subcommand.\n"

var settingSubHelp = map[string]string{
	"create": "Create new setting for service provider.\n\nUsage:\n   cf kx setting create [args]\n\n" +
		"ARGUMENTS:\n   --file|-f       Specify service provider setting file('PATH/filename').\n",
	"update": "Update the existed setting for service provider. \n\nUsage:\n   cf kx setting update [args]\n\n" +
		"ARGUMENTS:\n   --file|-f       Specify service provider setting file('PATH/filename').\n",
	"delete": "Delete the setting for service provider.\n\nUsage:\n   cf kx setting delete [args]\n\n" +
		"ARGUMENTS:\n   Id|Name       Specify the Id or Name of current space.\n",
	"list": "List the settings for service provider.\n\nUsage:\n   cf kx setting list [options]\n",
	"show": "Show the setting for service provider.\n\nUsage:\n   cf kx setting show [options] [args]\n\n" +
		"ARGUMENTS:\n   Id|Name       Specify the Id or Name of current space.\n",
}

const missingSettingsFile = "CommandError: You must provide service provider settings file."

// settingRequest checks the one request that reached the service.
func settingRequest(t *testing.T, g *Rig, method, target string, body *string) {
	t.Helper()
	reqs := g.Service.Requests()
	if len(reqs) != 1 {
		t.Fatalf("service got %d requests, want 1: %+v", len(reqs), reqs)
	}
	req := reqs[0]
	if req.Method != method || req.RequestURI != target {
		t.Errorf("request line: got %s %s, want %s %s", req.Method, req.RequestURI, method, target)
	}
	expectSharedHeaders(t, req, DefaultToken)
	lengths := req.Values("Content-Length")
	if body == nil {
		if len(req.Body) != 0 || len(lengths) != 0 {
			t.Errorf("request without body sent %d bytes, Content-Length %q", len(req.Body), lengths)
		}
		return
	}
	if string(req.Body) != *body || len(lengths) != 1 || req.ContentLength != int64(len(*body)) {
		t.Errorf("body %q with Content-Length %q, want %q with its length", req.Body, lengths, *body)
	}
}

func TestSettingHelpAndRouting(t *testing.T) {
	cases := []struct {
		words  []string
		stdout string
		status int
	}{
		{[]string{"setting"}, settingHelp, 0},
		{[]string{"setting", "help"}, settingHelp, 0},
		{[]string{"help", "setting", "create"}, settingHelp, 0},
		{[]string{"setting", "help", "help"}, failed("Unexpected subcommand (help) for setting, try 'cf kx help setting' to see subcommands"), 1},
		{[]string{"setting", "help", "Show"}, failed("Unexpected subcommand (Show) for setting, try 'cf kx help setting' to see subcommands"), 1},
		{[]string{"setting", "Create"}, failed("Unexpected command (Create) for setting, try --help to see commands"), 1},
		{[]string{"setting", "--help"}, failed("Unexpected command (--help) for setting, try --help to see commands"), 1},
	}
	for sub, text := range settingSubHelp {
		cases = append(cases, struct {
			words  []string
			stdout string
			status int
		}{[]string{"setting", "help", sub, "ignored"}, text, 0})
	}
	g := NewRig(t)
	for _, c := range cases {
		t.Run(strings.Join(c.words, " "), func(t *testing.T) {
			g.Kx(c.words...).Expect(t, c.stdout, "", c.status)
		})
	}
	expectNoRequest(t, g)
}

func TestSettingCreateAndUpdate(t *testing.T) {
	content := "not JSON \x00\xff at all,\r\nkept as it is\n"
	cases := []struct {
		words  []string
		method string
	}{
		{[]string{"create", "-f", "s.json"}, "POST"},
		{[]string{"create", "--file=s.json"}, "POST"},
		{[]string{"create", "-f", "other.json", "-file", "s.json", "rest", "-x"}, "POST"},
		{[]string{"update", "--f", "s.json"}, "PUT"},
		{[]string{"update", "-file=s.json"}, "PUT"},
	}
	for _, c := range cases {
		t.Run(strings.Join(c.words, " "), func(t *testing.T) {
			g := NewRig(t)
			g.Runner.WriteFile("s.json", []byte(content))
			g.Service.Handle(c.method, "/v2/setting", Answer{Body: "not shown"})
			g.Kx(append([]string{"setting"}, c.words...)...).Expect(t, Lines("Success"), "", 0)
			settingRequest(t, g, c.method, "/v2/setting", &content)
		})
	}
	t.Run("absolute path and an empty file", func(t *testing.T) {
		g := NewRig(t)
		name := g.Runner.WriteFile("dir/empty.json", nil)
		g.Service.Handle("POST", "/v2/setting", Answer{})
		g.Kx("setting", "create", "-f", g.Runner.Dir+"/"+name).Expect(t, Lines("Success"), "", 0)
		empty := ""
		settingRequest(t, g, "POST", "/v2/setting", &empty)
	})
}

func TestSettingCreateFailures(t *testing.T) {
	cases := []struct {
		words  []string
		stdout string
	}{
		{[]string{"create"}, failed(missingSettingsFile)},
		{[]string{"create", "-f="}, failed(missingSettingsFile)},
		{[]string{"update", "--file", ""}, failed(missingSettingsFile)},
		{[]string{"update", "s.json"}, failed(missingSettingsFile)},
		{[]string{"create", "foo", "-f", "s.json"}, failed(missingSettingsFile)},
		{[]string{"create", "-f", "missing.json"}, failed("Parsing your settings file (missing.json) error")},
		{[]string{"create", "-f", "./sub/../missing.json"}, failed("Parsing your settings file (./sub/../missing.json) error")},
		{[]string{"update", "-f", "dir"}, failed("Parsing your settings file (dir) error")},
		// Devices and FIFOs are refused before they are read (or waited for); on Windows, so
		// are the reserved device names, with any extension and in any case.
		{[]string{"create", "-f", "/dev/zero"}, failed("Parsing your settings file (/dev/zero) error")},
		{[]string{"create", "-f", "fifo.json"}, failed("Parsing your settings file (fifo.json) error")},
		{[]string{"create", "-f", "aux.json"}, failed("Parsing your settings file (aux.json) error")},
		{[]string{"create", "-f", "COM1.json"}, failed("Parsing your settings file (COM1.json) error")},
		{[]string{"update", "-f", "CON"}, failed("Parsing your settings file (CON) error")},
		{[]string{"update", "-f", "nul.json"}, failed("Parsing your settings file (nul.json) error")},
	}
	g := NewRig(t)
	g.Runner.WriteFile("s.json", []byte("{}"))
	g.Runner.WriteFile("dir/x", []byte("{}"))
	if !OnWindows() {
		if err := syscall.Mkfifo(filepath.Join(g.Runner.Dir, "fifo.json"), 0o644); err != nil {
			t.Fatal(err)
		}
	}
	for _, c := range cases {
		t.Run(strings.Join(c.words, " "), func(t *testing.T) {
			g.Kx(append([]string{"setting"}, c.words...)...).Expect(t, c.stdout, "", 1)
		})
	}
	expectNoRequest(t, g)
}

// A pipe named as the file (/dev/stdin here) is read to its end and sent.
func TestSettingCreateFromAPipe(t *testing.T) {
	SkipOnWindows(t, "/dev/stdin")
	g := NewRig(t)
	content := "{\"from\": \"a pipe\"}"
	g.Runner.Stdin = content
	g.Service.Handle("POST", "/v2/setting", Answer{})
	g.Kx("setting", "create", "-f", "/dev/stdin").Expect(t, Lines("Success"), "", 0)
	settingRequest(t, g, "POST", "/v2/setting", &content)
}

func TestSettingDeleteShowList(t *testing.T) {
	target := "/v2/setting/" + DefaultSpaceGuid
	t.Run("delete by GUID asks the host nothing more", func(t *testing.T) {
		g := NewRig(t)
		g.Service.Handle("DELETE", target, Answer{Body: "gone"})
		g.Kx("setting", "delete", DefaultSpaceGuid, "extra").Expect(t, Lines("Deleted successfully"), "", 0)
		settingRequest(t, g, "DELETE", target, nil)
		if !sameStrings(g.Host.Methods(), loginCalls) {
			t.Errorf("host calls: %q", g.Host.Methods())
		}
	})
	t.Run("show by name looks the space up once", func(t *testing.T) {
		g := NewRig(t)
		g.Service.Handle("GET", target, Answer{Body: `{"space":"dev","limits":{"rate":10},"tags":[]}` + "\n"})
		g.Kx("setting", "show", DefaultSpaceName).Expect(t,
			Lines("{", `  "space": "dev",`, `  "limits": {`, `    "rate": 10`, "  },", `  "tags": []`, "}", ""), "", 0)
		settingRequest(t, g, "GET", target, nil)
		want := append(append([]string{}, loginCalls...), "GetSpace")
		if !sameStrings(g.Host.Methods(), want) {
			t.Errorf("host calls: got %q, want %q", g.Host.Methods(), want)
		}
	})
	// cf looks names up through the Cloud Controller's V2 interface; where a foundation has
	// turned it off, the targeted space's own name still names its GUID, other names fail.
	for _, c := range []struct {
		sub, method, name, stdout string
		status                    int
	}{
		{"show", "GET", DefaultSpaceName, Lines("{}"), 0},
		{"delete", "DELETE", DefaultSpaceName, Lines("Deleted successfully"), 0},
		{"show", "", OtherSpaceName, failed("Error: V2 API is disabled"), 1},
	} {
		t.Run(c.sub+" "+c.name+" when the host cannot look names up", func(t *testing.T) {
			g := NewRig(t)
			g.Host.Errors["GetSpace"] = "V2 API is disabled"
			g.Service.Handle("", target, Answer{Body: "{}"})
			g.Kx("setting", c.sub, c.name).Expect(t, c.stdout, "", c.status)
			if c.method != "" {
				settingRequest(t, g, c.method, target, nil)
			} else {
				expectNoRequest(t, g)
			}
			want := append(append([]string{}, loginCalls...), "GetSpace")
			if !sameStrings(g.Host.Methods(), want) {
				t.Errorf("host calls: got %q, want %q", g.Host.Methods(), want)
			}
		})
	}
	t.Run("list", func(t *testing.T) {
		g := NewRig(t)
		g.Service.Handle("GET", "/v2/setting", Answer{Body: ` [ {"n":1.50e3} ] `})
		g.Kx("setting", "list", "-x", "ignored").Expect(t, "[\n  {\n    \"n\": 1.50e3\n  }\n] \n", "", 0)
		settingRequest(t, g, "GET", "/v2/setting", nil)
	})
	for _, body := range []string{"", " \r\n"} {
		t.Run(fmt.Sprintf("show with a blank body %q", body), func(t *testing.T) {
			g := NewRig(t)
			g.Service.Handle("GET", target, Answer{Body: body})
			g.Kx("setting", "show", DefaultSpaceGuid).Expect(t, "\n", "", 0)
		})
	}
	for _, c := range []struct {
		sub     string
		answer  Answer
		message string
	}{
		{"delete", Answer{Status: 404, Body: "no setting"}, "Failed: no setting"},
		{"show", Answer{Status: 201, Body: "{}"}, "Failed: {}"},
		{"list", Answer{Status: 500}, "Failed: "},
	} {
		t.Run(c.sub+" failure", func(t *testing.T) {
			g := NewRig(t)
			g.Service.Handle("", "/v2/setting", c.answer)
			g.Service.Handle("", target, c.answer)
			words := []string{"setting", c.sub}
			if c.sub != "list" {
				words = append(words, DefaultSpaceGuid)
			}
			g.Kx(words...).Expect(t, failed(c.message), "", 1)
		})
	}
}

func TestSettingSpaceArgument(t *testing.T) {
	cases := []struct {
		words  []string
		stdout string
		lookup bool
	}{
		{[]string{"show", OtherSpaceName}, failed("Please Specify your current space Id or name"), true},
		{[]string{"delete", OtherSpaceGuid}, failed("Error: Space " + OtherSpaceGuid + " not found"), true},
		{[]string{"show", strings.ToUpper(DefaultSpaceGuid)}, failed("Error: Space " + strings.ToUpper(DefaultSpaceGuid) + " not found"), true},
		{[]string{"delete", "-f"}, failed("Error: Space -f not found"), true},
		{[]string{"show"}, failed("CommandError: You must provide space id or name."), false},
		{[]string{"delete"}, failed("CommandError: You must provide space id or name."), false},
	}
	for _, c := range cases {
		t.Run(strings.Join(c.words, " "), func(t *testing.T) {
			g := NewRig(t)
			g.Kx(append([]string{"setting"}, c.words...)...).Expect(t, c.stdout, "", 1)
			expectNoRequest(t, g)
			want := loginCalls
			if c.lookup {
				want = append(append([]string{}, loginCalls...), "GetSpace")
			}
			if !sameStrings(g.Host.Methods(), want) {
				t.Errorf("host calls: got %q, want %q", g.Host.Methods(), want)
			}
		})
	}
}

func TestSettingSpaceGuidIsOnePathSegment(t *testing.T) {
	for _, c := range []struct{ guid, target string }{
		{"a/b", "/v2/setting/a%2Fb"},
		{"x?y=1#z", "/v2/setting/x%3Fy%3D1%23z"},
		{"..", "/v2/setting/%2E%2E"},
		{"sp ace%", "/v2/setting/sp%20ace%25"},
	} {
		t.Run(c.guid, func(t *testing.T) {
			g := NewRig(t)
			g.Host.CurrentSpace = Space{SpaceFields: SpaceFields{Guid: c.guid, Name: "odd"}}
			g.Service.Handle("", "/v2/setting/"+c.guid, Answer{})
			g.Service.Handle("", "/v2/setting/", Answer{Status: 500, Body: "wrong resource"})
			g.Service.Handle("", "/v2/", Answer{Status: 500, Body: "wrong resource"})
			g.Kx("setting", "delete", c.guid).Expect(t, Lines("Deleted successfully"), "", 0)
			reqs := g.Service.Requests()
			if len(reqs) != 1 || reqs[0].RequestURI != c.target {
				t.Errorf("requests: %+v, want one to %s", reqs, c.target)
			}
		})
	}
}

// A service that never stops sending is cut off with an error, not followed until memory
// runs out.
func TestSettingListOfAnEndlessAnswer(t *testing.T) {
	g := NewRig(t)
	g.Service.Handle("GET", "/v2/setting", Answer{Func: func(w http.ResponseWriter, r *http.Request) {
		w.WriteHeader(200)
		chunk := make([]byte, 1<<20)
		for i := 0; i < 300; i++ {
			if _, err := w.Write(chunk); err != nil {
				return
			}
		}
	}})
	res := g.Kx("setting", "list")
	res.Expect(t, "FAILED\nthe service's answer is larger than 256 MiB\n", "", 1)
}
