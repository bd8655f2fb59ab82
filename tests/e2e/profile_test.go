// cf kx profile: help texts, the requests of create, delete, list and show, and the tables
// that list and show print in the user's time zone.
package e2e

import (
	"strings"
	"testing"
)

const profileUsage = "Manage Upstream Service profiles.\n" +
	"\n" +
	"Usage:\n" +
	"   cf kx profile [subcommand]\n" +
	"\n" +
	"Available Subcommands:\n" +
	"  validate    Validate Service Profile Schema and generate json file.\n" +
	"  create      Register upstream service.\n" +
	"  delete      Delete upstream service.\n" +
	"  list        List the registered upstream service.\n" +
	"  show        Show details of registered upstream service.\n" +
	"\n" +
	"Use \"cf kx profile help [command]\" for more information about a subcommand.\n"

const profileMissingID = "CommandError: You must provide id or name of registered service."

func TestProfileHelpTexts(t *testing.T) {
	cases := []struct {
		words  []string
		stdout string
	}{
		{[]string{"profile"}, profileUsage},
		{[]string{"help", "profile"}, profileUsage},
		{[]string{"profile", "help"}, profileUsage},
		{[]string{"profile", "help", "validate"}, Lines(
			"Validate Service Profile Schema and generate json file.", "", "Usage:",
			"   cf kx profile validate <args>", "", "ARGUMENTS:",
			"   --file|-f       Specify the service profile yaml file('PATH/filename').")},
		{[]string{"profile", "help", "create"}, Lines(
			"Register upstream service.", "", "Usage:", "   cf kx profile create <args>", "", "ARGUMENTS:",
			"   --file|-f       Specify the service profile json file('PATH/filename').")},
		{[]string{"profile", "help", "delete"}, Lines(
			"Unregister upstream service.", "", "Usage:", "   cf kx profile delete [args]", "", "ARGUMENTS:",
			"   Id|Name         Id or Name of registered upstream service.")},
		{[]string{"profile", "help", "list", "extra"}, Lines(
			"List the registered upstream service.", "", "Usage:", "   cf kx profile list [args]")},
		{[]string{"profile", "help", "show"}, Lines(
			"Show details of registered upstream service.", "", "Usage:", "   cf kx profile show [args]", "",
			"ARGUMENTS:", "   Id|Name         Id or Name of registered upstream service.")},
	}
	for _, c := range cases {
		g := NewRig(t)
		g.Kx(c.words...).Expect(t, c.stdout, "", 0)
		expectServiceUntouched(t, g)
	}
}

func TestProfileUnknownWords(t *testing.T) {
	cases := []struct {
		words []string
		err   string
	}{
		{[]string{"profile", "rename"}, "Unexpected command (rename) for profile, try --help to see commands"},
		{[]string{"profile", "List"}, "Unexpected command (List) for profile, try --help to see commands"},
		{[]string{"profile", "help", "help"},
			"Unexpected subcommand (help) for profile, try 'cf kx help profile' to see subcommands"},
		{[]string{"profile", "help", "rename"},
			"Unexpected subcommand (rename) for profile, try 'cf kx help profile' to see subcommands"},
	}
	for _, c := range cases {
		g := NewRig(t)
		g.Kx(c.words...).Expect(t, Lines("FAILED", c.err), "", 1)
		expectServiceUntouched(t, g)
	}
}

func TestProfileCreateSendsYAMLUnchanged(t *testing.T) {
	yaml := []byte("service_name: orders\r\nrequest_host:\n  - orders.kx.test\n# caf\xc3\xa9\n")
	for _, spelling := range [][]string{{"-f", "orders.yaml"}, {"--file=orders.yaml"}} {
		g := NewRig(t)
		writeRunnerFile(t, g, "orders.yaml", yaml)
		g.Service.Handle("POST", "/v2/access", Answer{Body: "{\"id\":\"5f2c\"}"})

		g.Kx(append([]string{"profile", "create"}, spelling...)...).Expect(t, Lines("Success"), "", 0)
		expectServiceRequest(t, g, "POST", "/v2/access", yaml)
	}
}

func TestProfileCreateWithoutUsableFile(t *testing.T) {
	cases := []struct {
		words []string
		err   string
	}{
		{[]string{}, "CommandError: You must provide service profile file."},
		{[]string{"--file="}, "CommandError: You must provide service profile file."},
		{[]string{"p.json"}, "CommandError: You must provide service profile file."},
		{[]string{"-f", "missing/p.json"}, "Parsing your profile file (missing/p.json) error"},
	}
	for _, c := range cases {
		g := NewRig(t)
		writeRunnerFile(t, g, "p.json", []byte("{}"))
		g.Service.Handle("", "/v2/access", Answer{})
		g.Kx(append([]string{"profile", "create"}, c.words...)...).Expect(t, Lines("FAILED", c.err), "", 1)
		expectServiceUntouched(t, g)
	}
}

func TestProfileDelete(t *testing.T) {
	g := NewRig(t)
	g.Service.Handle("DELETE", "/v2/access/orders", Answer{Body: "{}"})

	g.Kx("profile", "delete", "orders", "ignored").Expect(t, Lines("Deleted successfully"), "", 0)
	expectServiceRequest(t, g, "DELETE", "/v2/access/orders", nil)
}

func TestProfileMissingID(t *testing.T) {
	for _, words := range [][]string{{"profile", "delete"}, {"profile", "show"}, {"profile", "delete", ""},
		{"profile", "show", ""}} {
		g := NewRig(t)
		g.Service.Handle("", "/v2/access/", Answer{})
		g.Kx(words...).Expect(t, Lines("FAILED", profileMissingID), "", 1)
		expectServiceUntouched(t, g)
	}
}

// Whatever the id holds, it reaches the service as one path segment of the access path.
func TestProfileIDIsOnePathSegment(t *testing.T) {
	cases := []struct{ id, target string }{
		{"a/b", "/v2/access/a%2Fb"},
		{"x?admin=1", "/v2/access/x%3Fadmin%3D1"},
		{"x#top", "/v2/access/x%23top"},
		{"..", "/v2/access/%2E%2E"},
		{"../../v2/setting", "/v2/access/..%2F..%2Fv2%2Fsetting"},
		{"50% off", "/v2/access/50%25%20off"},
		{"-f", "/v2/access/-f"},
	}
	for _, c := range cases {
		for _, sub := range []string{"delete", "show"} {
			g := NewRig(t)
			g.Runner.Env["TZ"] = "UTC0"
			// The service decodes the path; it must see the id whole as the last segment.
			g.Service.Handle("", "/v2/access/"+c.id, Answer{Body: "{}"})
			res := g.Kx("profile", sub, c.id)
			if res.Status != 0 {
				t.Errorf("%s %q: status %d, stdout %q", sub, c.id, res.Status, res.Stdout)
			}
			method := map[string]string{"delete": "DELETE", "show": "GET"}[sub]
			expectServiceRequest(t, g, method, c.target, nil)
		}
	}
}

func TestProfileAnswersOtherThan200Fail(t *testing.T) {
	commands := []struct {
		method, path string
		words        []string
	}{
		{"POST", "/v2/access", []string{"create", "-f", "p.json"}},
		{"DELETE", "/v2/access/orders", []string{"delete", "orders"}},
		{"GET", "/v2/access", []string{"list"}},
		{"GET", "/v2/access/orders", []string{"show", "orders"}},
	}
	answers := []Answer{{Status: 201, Body: "{\"id\":\"5f2c\"}"}, {Status: 202, Body: "accepted"},
		{Status: 404, Body: "{\"message\":\"not found\"}"}, {Status: 500}}
	for _, c := range commands {
		for _, a := range answers {
			g := NewRig(t)
			writeRunnerFile(t, g, "p.json", []byte("{}"))
			g.Service.Handle(c.method, c.path, a)
			g.Kx(append([]string{"profile"}, c.words...)...).Expect(t, Lines("FAILED", "Failed: "+a.Body), "", 1)
		}
	}
}

const profileListBody = `{"data":[` +
	`{"id":"5f2c","name":"orders","request_host":"orders.kx.test",` +
	`"upstream_url":"https://10.0.0.7:8443/api","created_at":1500000000123},` +
	`{"id":"9ab0","name":"users","request_host":"users.kx.test",` +
	`"upstream_url":"http://users.internal","created_at":999}]}`

func TestProfileListInTimeZones(t *testing.T) {
	cases := []struct {
		tz       string
		first    string
		second   string
		dashes   string
		titlePad string
	}{
		{"UTC0", "2017-07-14 02:40:00 +0000 UTC", "1970-01-01 00:00:00 +0000 UTC",
			"-------------------------------", "                    "},
		{"CET-1CEST,M3.5.0,M10.5.0/3", "2017-07-14 04:40:00 +0200 CEST", "1970-01-01 01:00:00 +0100 CET ",
			"--------------------------------", "                     "},
		// A zone without an abbreviation: the offset stands a second time.
		{"<+0530>-5:30", "2017-07-14 08:10:00 +0530 +0530", "1970-01-01 05:30:00 +0530 +0530",
			"---------------------------------", "                      "},
	}
	for _, c := range cases {
		if OnWindows() && strings.ContainsAny(c.tz, "<,") {
			t.Logf("Windows: TZ %q skipped: the C runtime reads TZ only as NAME, offset, NAME", c.tz)
			continue
		}
		g := NewRig(t)
		g.Runner.Env["TZ"] = c.tz
		g.Service.Handle("GET", "/v2/access", Answer{Body: profileListBody})

		border := "+------+--------+----------------+---------------------------+" + c.dashes + "+"
		g.Kx("profile", "list", "ignored").Expect(t, Lines(
			border,
			"| Id   | Name   | Request_host   | Upstream_url              | Created_at"+c.titlePad+"|",
			border,
			"| 5f2c | orders | orders.kx.test | https://10.0.0.7:8443/api | "+c.first+" |",
			"| 9ab0 | users  | users.kx.test  | http://users.internal     | "+c.second+" |",
			border), "", 0)
		expectServiceRequest(t, g, "GET", "/v2/access", nil)
	}
}

func TestProfileListOfOddAnswers(t *testing.T) {
	empty := Lines(
		"+----+------+--------------+--------------+------------+",
		"| Id | Name | Request_host | Upstream_url | Created_at |",
		"+----+------+--------------+--------------+------------+",
		"+----+------+--------------+--------------+------------+")
	cases := []struct{ body, stdout string }{
		{`{"data":[]}`, empty},
		{`{"total":0}`, empty},
		{`{"data":{"id":"x"}}`, empty},
		{``, empty},
		{" \n", empty},
		{`{"data":[7,{"id":42,"name":true,"request_host":{"a":1},"upstream_url":["u",null],` +
			`"created_at":"1500000000000"},{"id":"last","created_at":1e300}]}`, Lines(
			"+------+------+--------------+--------------+------------+",
			"| Id   | Name | Request_host | Upstream_url | Created_at |",
			"+------+------+--------------+--------------+------------+",
			"|      |      |              |              |            |",
			"| 42   | true | map[a:1]     | [u <nil>]    |            |",
			"| last |      |              |              |            |",
			"+------+------+--------------+--------------+------------+")},
	}
	for _, c := range cases {
		g := NewRig(t)
		g.Runner.Env["TZ"] = "UTC0"
		g.Service.Handle("GET", "/v2/access", Answer{Body: c.body})
		g.Kx("profile", "list").Expect(t, c.stdout, "", 0)
	}
}

func TestProfileShow(t *testing.T) {
	cases := []struct{ tz, body, stdout string }{
		{"UTC0", `{"id":"5f2c","name":"orders","request_host":"orders.kx.test",` +
			`"upstream_url":"https://10.0.0.7:8443/api","created_at":-999,"owner":"x"}`, Lines(
			"+--------------+-------------------------------+",
			"| property     | value                         |",
			"+--------------+-------------------------------+",
			"| Id           | 5f2c                          |",
			"| Name         | orders                        |",
			"| Request_host | orders.kx.test                |",
			"| Upstream_url | https://10.0.0.7:8443/api     |",
			"| Created_at   | 1970-01-01 00:00:00 +0000 UTC |",
			"+--------------+-------------------------------+")},
		{"<-03>3", `{"id":"9ab0","request_host":"h","upstream_url":"u","created_at":1500000000123}`, Lines(
			"+--------------+---------------------------------+",
			"| property     | value                           |",
			"+--------------+---------------------------------+",
			"| Id           | 9ab0                            |",
			"| Name         |                                 |",
			"| Request_host | h                               |",
			"| Upstream_url | u                               |",
			"| Created_at   | 2017-07-13 23:40:00 -0300 -0300 |",
			"+--------------+---------------------------------+")},
		{"UTC0", ``, Lines(
			"+--------------+-------+",
			"| property     | value |",
			"+--------------+-------+",
			"| Id           |       |",
			"| Name         |       |",
			"| Request_host |       |",
			"| Upstream_url |       |",
			"| Created_at   |       |",
			"+--------------+-------+")},
	}
	for _, c := range cases {
		if OnWindows() && strings.ContainsAny(c.tz, "<,") {
			t.Logf("Windows: TZ %q skipped: the C runtime reads TZ only as NAME, offset, NAME", c.tz)
			continue
		}
		g := NewRig(t)
		g.Runner.Env["TZ"] = c.tz
		g.Service.Handle("GET", "/v2/access/orders", Answer{Body: c.body})
		g.Kx("profile", "show", "orders").Expect(t, c.stdout, "", 0)
		expectServiceRequest(t, g, "GET", "/v2/access/orders", nil)
	}
}
