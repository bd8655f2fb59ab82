// Every kx group through the real cf, logged in by cf itself against the fake foundation:
// what the service received (request line, body, kx's own headers with cf's current token
// and the targeted space), what cf shows and the status cf reports.
package realhost

import (
	"encoding/json"
	"os"
	"path/filepath"
	"strings"
	"testing"

	e2e "kxe2e"
)

// configToken is the access token cf keeps in its configuration ("bearer ..."), the one cf
// hands a plug-in that asks for it.
func (g *Rig) configToken(t *testing.T) string {
	t.Helper()
	data, err := os.ReadFile(filepath.Join(g.Home, ".cf", "config.json"))
	if err != nil {
		t.Fatal(err)
	}
	var config struct{ AccessToken string }
	if err := json.Unmarshal(data, &config); err != nil {
		t.Fatalf("cf's config.json: %v", err)
	}
	return config.AccessToken
}

// expectKxHeaders checks the headers kx adds itself: the shared four, and extra before them.
func expectKxHeaders(t *testing.T, req e2e.Request, token string, extra ...string) {
	t.Helper()
	own := req.OwnHeaders()
	want := append(append([]string{}, extra...), "Connection: Close", "Content-Type: application/json",
		"X-Auth-Token: "+token, "X-Auth-Project-Id: "+SpaceGuid)
	if strings.Join(own, "\n") != strings.Join(want, "\n") {
		t.Errorf("kx's headers:\n got  %q\n want %q", own, want)
	}
}

const profileList = `{"data":[{"id":"5f2c","name":"orders","request_host":"orders.kx.test",` +
	`"upstream_url":"https://10.0.0.7:8443/api","created_at":1500000000123}]}`

const profileShow = `{"id":"5f2c","name":"orders","request_host":"orders.kx.test",` +
	`"upstream_url":"https://10.0.0.7:8443/api","created_at":-999}`

func TestGroupsThroughCf(t *testing.T) {
	g := NewRig(t)
	g.CF.Env["TZ"] = "UTC0"
	g.LogIn(t)
	g.Install(t, e2e.Binary(t))
	token := g.configToken(t)
	if !strings.HasPrefix(token, "bearer ") {
		t.Fatalf("cf's token %q does not start with \"bearer \"", token)
	}
	settings := `{"rate":10}` + "\n"
	profile := `{"service_name":"orders"}`
	events := "{\"events\":[]}\r\n\x00"
	g.CF.WriteFile("s.json", []byte(settings))
	g.CF.WriteFile("p.json", []byte(profile))
	g.CF.WriteFile("events.json", []byte(events))
	settingPath := "/v2/setting/" + SpaceGuid
	loglevelPath := "/v2/admin/loglevel/" + SpaceGuid

	cases := []struct {
		words        []string
		method, path string // the one request kx makes; "" for none
		body         string
		extraHeaders []string
		answer       e2e.Answer
		stdout       string
		stderr       string
		status       int
	}{
		{words: []string{"help", "trail"}, stdout: e2e.Lines("Manage Upstream Service Log Events. ", "",
			"Usage:", "   cf kx trail [subcommand]", "", "Available Subcommands:",
			"   send      Send log for specify space.", "",
			`Use "cf kx trail help [subcommand]" for more information about a subcommand.`)},
		{words: []string{"setting", "create", "-f", "s.json"}, method: "POST", path: "/v2/setting",
			body: settings, stdout: e2e.Lines("Success")},
		{words: []string{"setting", "update", "--file=s.json"}, method: "PUT", path: "/v2/setting",
			body: settings, answer: e2e.Answer{Status: 409, Body: "stale"}, stdout: e2e.Lines("FAILED", "Failed: stale"), status: 1},
		{words: []string{"setting", "list"}, method: "GET", path: "/v2/setting",
			answer: e2e.Answer{Body: `[{"rate":10}]`}, stdout: "[\n  {\n    \"rate\": 10\n  }\n]\n"},
		// By name: cf looks the space up (its V2 interface) and kx sends the GUID.
		{words: []string{"setting", "show", SpaceName}, method: "GET", path: settingPath,
			answer: e2e.Answer{Body: `{"rate":10}`}, stdout: "{\n  \"rate\": 10\n}\n"},
		{words: []string{"setting", "show", OtherSpaceName},
			stdout: e2e.Lines("FAILED", "Please Specify your current space Id or name"), status: 1},
		{words: []string{"setting", "delete", SpaceGuid}, method: "DELETE", path: settingPath,
			stdout: e2e.Lines("Deleted successfully")},
		{words: []string{"profile", "create", "-f", "p.json"}, method: "POST", path: "/v2/access",
			body: profile, stdout: e2e.Lines("Success")},
		{words: []string{"profile", "list"}, method: "GET", path: "/v2/access",
			answer: e2e.Answer{Body: profileList}, stdout: e2e.Lines(
				"+------+--------+----------------+---------------------------+-------------------------------+",
				"| Id   | Name   | Request_host   | Upstream_url              | Created_at                    |",
				"+------+--------+----------------+---------------------------+-------------------------------+",
				"| 5f2c | orders | orders.kx.test | https://10.0.0.7:8443/api | 2017-07-14 02:40:00 +0000 UTC |",
				"+------+--------+----------------+---------------------------+-------------------------------+")},
		{words: []string{"profile", "show", "orders"}, method: "GET", path: "/v2/access/orders",
			answer: e2e.Answer{Body: profileShow}, stdout: e2e.Lines(
				"+--------------+-------------------------------+",
				"| property     | value                         |",
				"+--------------+-------------------------------+",
				"| Id           | 5f2c                          |",
				"| Name         | orders                        |",
				"| Request_host | orders.kx.test                |",
				"| Upstream_url | https://10.0.0.7:8443/api     |",
				"| Created_at   | 1970-01-01 00:00:00 +0000 UTC |",
				"+--------------+-------------------------------+")},
		{words: []string{"profile", "delete", "orders"}, method: "DELETE", path: "/v2/access/orders",
			stdout: e2e.Lines("Deleted successfully")},
		{words: []string{"loglevel", "set", "-l", "2"}, method: "POST", path: loglevelPath, body: `{"level":2}`,
			extraHeaders: []string{"X-Auth-Organization-Id: " + OrgGuid, "X-Auth-Service-Inst-Id: cli"},
			stdout:       e2e.Lines("Success")},
		{words: []string{"loglevel", "show"}, method: "GET", path: loglevelPath,
			answer: e2e.Answer{Body: `{"level":0}`}, stdout: e2e.Lines(
				"+-------+----------------+",
				"| Level | Description    |",
				"+-------+----------------+",
				"| 0     | not record log |",
				"+-------+----------------+")},
		{words: []string{"trail", "send", "-f", "events.json"}, method: "POST", path: "/v2/trail",
			body: events, stdout: e2e.Lines("Success")},
		{words: []string{"bogus"}, stdout: e2e.Lines("FAILED", "Unexpected command (bogus), try --help to see commands"), status: 1},
		// kx ends with 2 after the option parser; cf reports any failure of a plug-in as 1.
		{words: []string{"setting", "create", "-x"}, stderr: "flag provided but not defined: -x\n" +
			"Usage of kx setting create:\n" +
			"  -f string\n    \tSpecify service provider settings file('PATH/filename').\n" +
			"  -file string\n    \tSpecify service provider settings file('PATH/filename').\n", status: 1},
	}
	for _, c := range cases {
		t.Run(strings.Join(c.words, " "), func(t *testing.T) {
			if c.path != "" {
				g.Service.Handle(c.method, c.path, c.answer)
			}
			before := len(g.Service.Requests())
			res := g.Cf(append([]string{"kx"}, c.words...)...)
			res.Expect(t, c.stdout, c.stderr, c.status)
			reqs := g.Service.Requests()[before:]
			if c.path == "" {
				if len(reqs) != 0 {
					t.Errorf("the service got %d requests, want none", len(reqs))
				}
				return
			}
			if len(reqs) != 1 {
				t.Fatalf("the service got %d requests, want 1", len(reqs))
			}
			req := reqs[0]
			if req.Method != c.method || req.RequestURI != c.path || string(req.Body) != c.body {
				t.Errorf("request: got %s %s %q, want %s %s %q", req.Method, req.RequestURI, req.Body,
					c.method, c.path, c.body)
			}
			expectKxHeaders(t, req, token, c.extraHeaders...)
		})
	}
}
