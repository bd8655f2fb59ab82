// profile check, schema and diff: the subcommands for people who write profiles, under cf
// and started directly.
package e2e

import (
	"encoding/json"
	"os"
	"reflect"
	"strings"
	"testing"
)

const validProfile = "service_name: orders\nspace_name: dev\norg_name: acme\n" +
	"service_provider_project_id: 0f8fad5b-d9cb-469f-a165-70867728950e\n" +
	"deploy_target: dev\ndeploy_region: eu-1\n" +
	"endpoints:\n  - public_dns: api\n    target_urls:\n      - url: https://a\n"

const badProfile = "service_name: orders\nspace_name: \"\"\norg_name: acme\n" +
	"service_provider_project_id: 0F8FAD5B-D9CB-469F-A165-70867728950E\n" +
	"deploy_target: dev\ndeploy_region: eu-1\nendpoints: []\n"

func rule(path, tag string) string {
	step := path[strings.LastIndex(path, ".")+1:]
	return "Key: '" + path + "' Error:Field validation for '" + step + "' failed on the '" + tag + "' tag"
}

// Every file is checked, the failing one in the middle included; nothing is written; the
// status says whether any failed. The same under cf and without it.
func TestProfileCheck(t *testing.T) {
	want := Lines("a.yaml: OK",
		"b.kx-profile.yaml:2:1: "+rule("Profile.Space_name", "required"),
		"b.kx-profile.yaml:4:1: "+rule("Profile.Service_provider_project_id", "uuid"),
		"c.json:1:1: json: unexpected end of JSON input",
		"d.yaml: OK")
	files := map[string]string{"a.yaml": validProfile, "b.kx-profile.yaml": badProfile, "c.json": "", "d.yaml": validProfile}
	for _, direct := range []bool{false, true} {
		g := NewRig(t)
		for name, text := range files {
			writeRunnerFile(t, g, name, []byte(text))
		}
		words := []string{"profile", "check", "a.yaml", "b.kx-profile.yaml", "c.json", "d.yaml"}
		if direct {
			r := NewRunner(t, nil, nil)
			r.Dir = g.Runner.Dir
			r.Exec(words...).Expect(t, want, "", 1)
		} else {
			g.Kx(words...).Expect(t, want, "", 1)
		}
		expectServiceUntouched(t, g)
		entries, _ := readDirNames(g.Runner.Dir)
		if len(entries) != len(files) {
			t.Errorf("check left files behind: %v", entries)
		}
	}
	// Only passing files: status 0. Once, under cf: it does not depend on how kx was started.
	g := NewRig(t)
	writeRunnerFile(t, g, "a.yaml", []byte(validProfile))
	writeRunnerFile(t, g, "d.yaml", []byte(validProfile))
	g.Kx("profile", "check", "a.yaml", "d.yaml").Expect(t, Lines("a.yaml: OK", "d.yaml: OK"), "", 0)
}

func TestProfileCheckJSON(t *testing.T) {
	g := NewRig(t)
	writeRunnerFile(t, g, "a.yaml", []byte(validProfile))
	writeRunnerFile(t, g, "b.yaml", []byte(badProfile))
	writeRunnerFile(t, g, "c.yaml", []byte("endpoints: 5\n"))
	for _, how := range []string{"option", "environment"} {
		words := []string{"profile", "check", "a.yaml", "b.yaml", "c.yaml"}
		if how == "option" {
			words = []string{"profile", "check", "--output", "json", "a.yaml", "b.yaml", "c.yaml"}
		} else {
			g.Runner.Env["KX_OUTPUT"] = "json"
		}
		res := g.Kx(words...)
		if res.Status != 1 || res.Stderr != "" {
			t.Fatalf("%s: status %d, stderr %q", how, res.Status, res.Stderr)
		}
		var got interface{}
		if err := json.Unmarshal([]byte(res.Stdout), &got); err != nil {
			t.Fatalf("%s: not one JSON document: %v\n%s", how, err, res.Stdout)
		}
		var want interface{}
		json.Unmarshal([]byte(`{"ok": false, "files": [
		  {"file": "a.yaml", "ok": true, "errors": []},
		  {"file": "b.yaml", "ok": false, "errors": [
		    {"field": "Profile.Space_name", "rule": "required", "message": "`+rule("Profile.Space_name", "required")+`", "line": 2, "column": 1},
		    {"field": "Profile.Service_provider_project_id", "rule": "uuid", "message": "`+rule("Profile.Service_provider_project_id", "uuid")+`", "line": 4, "column": 1}]},
		  {"file": "c.yaml", "ok": false, "errors": [
		    {"field": null, "rule": null, "message": "yaml: line 1: cannot unmarshal !!int `+"`5`"+` into []profile.Endpoint", "line": 1, "column": 12}]}]}`), &want)
		if !jsonEqual(got, want) {
			t.Errorf("%s:\n got  %s", how, res.Stdout)
		}
	}
}

// The schema is the same under cf and started directly, names the version, and is JSON.
func TestProfileSchema(t *testing.T) {
	g := NewRig(t)
	viaCf := g.Kx("profile", "schema")
	direct := NewRunner(t, nil, nil).Exec("profile", "schema")
	if viaCf.Status != 0 || direct.Status != 0 || viaCf.Stdout != direct.Stdout {
		t.Fatalf("cf: %d %q; direct: %d %q", viaCf.Status, viaCf.Stderr, direct.Status, direct.Stderr)
	}
	var schema map[string]interface{}
	if err := json.Unmarshal([]byte(direct.Stdout), &schema); err != nil {
		t.Fatal(err)
	}
	if schema["$id"] != "urn:kx:profile-schema:1.0.0" || schema["$schema"] != "https://json-schema.org/draft/2020-12/schema" {
		t.Errorf("$id %v, $schema %v", schema["$id"], schema["$schema"])
	}
	expectServiceUntouched(t, g)
}

// diff asks with the GET that show sends and with nothing else, whatever it finds.
func TestProfileDiff(t *testing.T) {
	registered := `{"id": "7", "name": "orders", "service_name": "orders", "space_name": "dev", "org_name": "acme",
	  "service_provider_project_id": "0f8fad5b-d9cb-469f-a165-70867728950e", "deploy_target": "dev",
	  "deploy_region": "eu-1", "endpoints": [{"public_dns": "api", "target_urls": [{"url": "https://b"}]}]}`
	same := strings.Replace(registered, "https://b", "https://a", 1)
	cases := []struct {
		name   string
		answer Answer
		words  []string
		stdout string
		status int
	}{
		{"same", Answer{Body: same}, nil, "No differences\n", 0},
		{"same, exit code", Answer{Body: same}, []string{"--exit-code"}, "No differences\n", 0},
		{"differs", Answer{Body: registered}, nil,
			Lines(`endpoints.0.target_urls.0.url: "https://a" → "https://b"`), 0},
		{"differs, exit code", Answer{Body: registered}, []string{"--exit-code"},
			Lines(`endpoints.0.target_urls.0.url: "https://a" → "https://b"`), 1},
		{"differs, json", Answer{Body: registered}, []string{"--output=json"},
			`{"registered":true,"differences":[{"path":"endpoints.0.target_urls.0.url","file":"https://a","service":"https://b"}]}` + "\n", 0},
		{"not registered, json", Answer{Status: 404, Body: "none"}, []string{"--output", "json", "--exit-code"},
			`{"registered":false,"differences":[{"path":"service_name","file":"orders","service":null},` +
				`{"path":"space_name","file":"dev","service":null},{"path":"org_name","file":"acme","service":null},` +
				`{"path":"service_provider_project_id","file":"0f8fad5b-d9cb-469f-a165-70867728950e","service":null},` +
				`{"path":"deploy_target","file":"dev","service":null},{"path":"deploy_region","file":"eu-1","service":null},` +
				`{"path":"endpoints","file":[{"public_dns":"api","target_urls":[{"url":"https://a"}]}],"service":null}]}` + "\n", 1},
		{"not registered", Answer{Status: 404, Body: "none"}, nil,
			Lines("Not registered: orders (everything below is to be added)",
				`service_name: "orders" → (none)`, `space_name: "dev" → (none)`, `org_name: "acme" → (none)`,
				`service_provider_project_id: "0f8fad5b-d9cb-469f-a165-70867728950e" → (none)`,
				`deploy_target: "dev" → (none)`, `deploy_region: "eu-1" → (none)`,
				`endpoints: [{"public_dns":"api","target_urls":[{"url":"https://a"}]}] → (none)`), 0},
		{"service fails", Answer{Status: 500, Body: "down"}, nil, Lines("FAILED", "Failed: down"), 1},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			g := NewRig(t)
			writeRunnerFile(t, g, "orders.yaml", []byte(validProfile))
			g.Service.Handle("GET", "/v2/access/orders", c.answer)
			g.Service.Handle("", "/v2/access", Answer{Status: 418, Body: "only GET of the one service"})
			g.Kx(append([]string{"profile", "diff", "-f", "orders.yaml"}, c.words...)...).Expect(t, c.stdout, "", c.status)
			expectServiceRequest(t, g, "GET", "/v2/access/orders", nil)
		})
	}
}

// A YAML profile that fails validation is reported as validate reports it; nothing is asked.
func TestProfileDiffInvalidProfile(t *testing.T) {
	g := NewRig(t)
	writeRunnerFile(t, g, "bad.yaml", []byte(badProfile))
	g.Service.Handle("", "/v2/access/orders", Answer{})
	g.Kx("profile", "diff", "-f", "bad.yaml").Expect(t, Lines("FAILED",
		rule("Profile.Space_name", "required"), rule("Profile.Service_provider_project_id", "uuid")), "", 1)
	g.Kx("profile", "diff").Expect(t, Lines("FAILED", "CommandError: You must provide service profile file."), "", 1)
	expectServiceUntouched(t, g)
}

func readDirNames(dir string) ([]string, error) {
	entries, err := os.ReadDir(dir)
	names := make([]string, 0, len(entries))
	for _, e := range entries {
		names = append(names, e.Name())
	}
	return names, err
}

func jsonEqual(a, b interface{}) bool { return reflect.DeepEqual(a, b) }

// The group's listing stays as it is (TestProfileHelpTexts); kx --help and each row's own help
// name the new subcommands.
func TestProfileToolsDocumented(t *testing.T) {
	res := NewRunner(t, nil, nil).Exec("--help")
	for _, want := range []string{"kx profile check FILE...", "kx profile schema", "cf kx profile diff -f FILE [--exit-code]"} {
		if !strings.Contains(res.Stdout, want) {
			t.Errorf("kx --help lacks %q:\n%s", want, res.Stdout)
		}
	}
	g := NewRig(t)
	g.Kx("profile", "help", "schema").Expect(t, Lines("Print the JSON Schema of a service profile.", "", "Usage:",
		"   cf kx profile schema"), "", 0)
	g.Kx("profile", "help", "diff").Expect(t, Lines(
		"Show how a service profile differs from the registered upstream service of its name.", "", "Usage:",
		"   cf kx profile diff <args>", "", "ARGUMENTS:",
		"   --file|-f       Specify the service profile file, yaml or json ('PATH/filename').",
		"   --output        text (default) or json.",
		"   --exit-code     End with status 1 when there are differences."), "", 0)
	expectServiceUntouched(t, g)
}
