// cf kx profile validate: checks a profile file locally and writes the JSON form of a YAML
// profile beside it; nothing is sent to the service.
package e2e

import (
	"net"
	"os"
	"path/filepath"
	"sort"
	"strings"
	"sync"
	"syscall"
	"testing"
	"unicode/utf16"
)

const validProfileYAML = `# a complete profile
defaults: &defaults
  uaa:
    enable: true
    skip_paths: [/health]
  rate_limit: {second: 10}
service_name: orders
space_name: dev
org_name: acme
service_provider_project_id: 0f8fad5b-d9cb-469f-a165-70867728950e
deploy_target: dev
deploy_region: eu-1
endpoints:
  - <<: *defaults
    public_dns: orders-api
    target_urls:
      - url: https://backend.local/v1
    request_tranformer:
      header_to_add: [X-A]
    exempt_uri: [/health, 0123]
cadf_rules:
  - ~
  - rule: r
    resource: orders
    value: "<&>"
    sample_uri: /v2/items?x=1
    secrets:
      response:
        json: [$.token]
`

const validProfileJSON = `{
    "service_name": "orders",
    "space_name": "dev",
    "org_name": "acme",
    "service_provider_project_id": "0f8fad5b-d9cb-469f-a165-70867728950e",
    "deploy_target": "dev",
    "deploy_region": "eu-1",
    "endpoints": [
        {
            "public_dns": "orders-api",
            "target_urls": [
                {
                    "url": "https://backend.local/v1"
                }
            ],
            "uaa": {
                "enable": "true",
                "skip_paths": [
                    "/health"
                ]
            },
            "request_transformer": {
                "header_to_add": [
                    "X-A"
                ]
            },
            "exempt_uri": [
                "/health",
                "0123"
            ],
            "rate_limit": {
                "second": 10
            }
        }
    ],
    "cadf_rules": [
        null,
        {
            "rule": "r",
            "resource": "orders",
            "value": "\u003c\u0026\u003e",
            "secrets": {
                "request": {},
                "response": {
                    "json": [
                        "$.token"
                    ]
                }
            },
            "sample_uri": "/v2/items?x=1"
        }
    ]
}`

var sevenRequiredLines = []string{
	"Key: 'Profile.Service_name' Error:Field validation for 'Service_name' failed on the 'required' tag",
	"Key: 'Profile.Space_name' Error:Field validation for 'Space_name' failed on the 'required' tag",
	"Key: 'Profile.Org_name' Error:Field validation for 'Org_name' failed on the 'required' tag",
	"Key: 'Profile.Service_provider_project_id' Error:Field validation for 'Service_provider_project_id' failed on the 'required' tag",
	"Key: 'Profile.Deploy_target' Error:Field validation for 'Deploy_target' failed on the 'required' tag",
	"Key: 'Profile.Deploy_region' Error:Field validation for 'Deploy_region' failed on the 'required' tag",
	"Key: 'Profile.Endpoints' Error:Field validation for 'Endpoints' failed on the 'required' tag",
}

func readFile(t *testing.T, path string) string {
	t.Helper()
	data, err := os.ReadFile(path)
	if err != nil {
		t.Fatalf("read %s: %v", path, err)
	}
	return string(data)
}

// dirNames lists a folder, hidden names included.
func dirNames(t *testing.T, dir string) []string {
	t.Helper()
	entries, err := os.ReadDir(dir)
	if err != nil {
		t.Fatal(err)
	}
	var names []string
	for _, e := range entries {
		names = append(names, e.Name())
	}
	sort.Strings(names)
	return names
}

func expectNames(t *testing.T, dir string, want ...string) {
	t.Helper()
	sort.Strings(want)
	got := dirNames(t, dir)
	if len(got) != len(want) {
		t.Errorf("folder holds %q, want %q", got, want)
		return
	}
	for i := range got {
		if got[i] != want[i] {
			t.Errorf("folder holds %q, want %q", got, want)
			return
		}
	}
}

// The two ways profile validate starts: from the host, as cf kx profile validate (after the
// login), and by hand without a host (kx profile validate), with no port at all. Both must
// read, check, print, write and end alike.
var validateStarts = []struct {
	name   string
	direct bool
}{{"under cf", false}, {"started directly", true}}

// validateRig runs profile validate one of the two ways in a working directory of its own.
// Requests would reach the service (KX_SERVICE_URL) through a proxy that counts connections,
// so that validate is seen to reach nothing.
type validateRig struct {
	Runner  *Runner
	service *Service
	proxy   *tripwire
	direct  bool
}

func newValidateRig(t *testing.T, direct bool) *validateRig {
	t.Helper()
	g := NewRig(t)
	v := &validateRig{Runner: g.Runner, service: g.Service, proxy: startTripwire(t), direct: direct}
	for _, name := range []string{"HTTPS_PROXY", "https_proxy"} {
		g.Runner.Env[name] = "http://" + v.proxy.addr
	}
	return v
}

// forBothStarts runs test once for each way validate starts.
func forBothStarts(t *testing.T, test func(t *testing.T, v *validateRig)) {
	t.Helper()
	for _, start := range validateStarts {
		t.Run(start.name, func(t *testing.T) { test(t, newValidateRig(t, start.direct)) })
	}
}

// Validate runs profile validate with these words after it.
func (v *validateRig) Validate(words ...string) Result {
	v.Runner.t.Helper()
	args := append([]string{"profile", "validate"}, words...)
	if v.direct {
		return v.Runner.Exec(args...)
	}
	return v.Runner.Kx(args...)
}

// expectNothingReached fails the test when the service got a request or anything connected
// to the proxy.
func (v *validateRig) expectNothingReached(t *testing.T) {
	t.Helper()
	if n := len(v.service.Requests()); n != 0 {
		t.Errorf("validate sent %d requests to the service", n)
	}
	if n := v.proxy.connections(); n != 0 {
		t.Errorf("validate opened %d connections through the proxy", n)
	}
}

// tripwire is a listener that counts and closes every connection. A client waits for an
// answer that never comes until the close, so a run that connected has been counted by the
// time it ends.
type tripwire struct {
	addr  string
	mu    sync.Mutex
	count int
}

func startTripwire(t *testing.T) *tripwire {
	t.Helper()
	ln, err := net.Listen("tcp", "127.0.0.1:0")
	if err != nil {
		t.Fatal(err)
	}
	t.Cleanup(func() { ln.Close() })
	w := &tripwire{addr: ln.Addr().String()}
	go func() {
		for {
			conn, err := ln.Accept()
			if err != nil {
				return
			}
			w.mu.Lock()
			w.count++
			w.mu.Unlock()
			conn.Close()
		}
	}()
	return w
}

func (w *tripwire) connections() int {
	w.mu.Lock()
	defer w.mu.Unlock()
	return w.count
}

func TestValidateWritesJSONBeside(t *testing.T) {
	forBothStarts(t, func(t *testing.T, v *validateRig) {
		v.Runner.WriteFile("profile.yaml", []byte(validProfileYAML))
		v.Validate("-f", "profile.yaml").Expect(t, Lines("OK", "Validation passed to: profile.json"), "", 0)
		if got := readFile(t, filepath.Join(v.Runner.Dir, "profile.json")); got != validProfileJSON {
			t.Errorf("profile.json:\n%s\nwant:\n%s", got, validProfileJSON)
		}
		info, err := os.Stat(filepath.Join(v.Runner.Dir, "profile.json"))
		if err != nil || info.Mode().Perm() != 0o644 {
			t.Errorf("profile.json mode: %v %v, want 0644", info.Mode().Perm(), err)
		}
		if got := readFile(t, filepath.Join(v.Runner.Dir, "profile.yaml")); got != validProfileYAML {
			t.Errorf("the input was changed")
		}
		expectNames(t, v.Runner.Dir, "profile.yaml", "profile.json")
		v.expectNothingReached(t)

		// The JSON file written validates as it is, and is left alone.
		v.Validate("--file=profile.json").Expect(t, Lines("OK", "Validatiton passed!"), "", 0)
		if got := readFile(t, filepath.Join(v.Runner.Dir, "profile.json")); got != validProfileJSON {
			t.Errorf("profile.json changed by validating it")
		}
		expectNames(t, v.Runner.Dir, "profile.yaml", "profile.json")
		v.expectNothingReached(t)
	})
}

func TestValidatePaths(t *testing.T) {
	cases := []struct {
		name, file, written, shown string
	}{
		{"directory part", "dir/profile.yaml", "dir/profile.json", "dir/profile.json"},
		{"upper-case extension", "PROFILE.YAML", "PROFILE.json", "PROFILE.json"},
		// The longest name a file may have: the temporary file beside it has a short name.
		{"255-byte names", longStem + ".yaml", longStem + ".json", longStem + ".json"},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			forBothStarts(t, func(t *testing.T, v *validateRig) {
				v.Runner.WriteFile(c.file, []byte(validProfileYAML))
				v.Validate("-f", c.file).Expect(t, Lines("OK", "Validation passed to: "+c.shown), "", 0)
				if got := readFile(t, filepath.Join(v.Runner.Dir, c.written)); got != validProfileJSON {
					t.Errorf("%s:\n%s", c.written, got)
				}
			})
		})
	}
}

var longStem = strings.Repeat("n", 250)

func TestValidateFileNames(t *testing.T) {
	cases := []struct {
		name  string
		words []string
		shown string
	}{
		{"no option", nil, ""},
		{"bare word", []string{"profile.yaml"}, ""},
		{"dot slash", []string{"-f", "./profile.yaml"}, "./profile.yaml"},
		{"two dots", []string{"-f", "my.profile.yaml"}, "my.profile.yaml"},
		{"no dot", []string{"--file", "profile"}, "profile"},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			forBothStarts(t, func(t *testing.T, v *validateRig) {
				v.Runner.WriteFile("profile.yaml", []byte(validProfileYAML))
				v.Runner.WriteFile("my.profile.yaml", []byte(validProfileYAML))
				v.Validate(c.words...).
					Expect(t, Lines("FAILED", "Error: ("+c.shown+") is not a valid file name."), "", 1)
				expectNames(t, v.Runner.Dir, "profile.yaml", "my.profile.yaml")
			})
		})
	}
}

func TestValidateOptionErrors(t *testing.T) {
	usage := "Usage of kx profile validate:\n" +
		"  -f string\n    \tSpecify the service profile yaml file('PATH/filename').\n" +
		"  -file string\n    \tSpecify the service profile yaml file('PATH/filename').\n"
	cases := []struct {
		words  []string
		stderr string
	}{
		{[]string{"-x"}, "flag provided but not defined: -x\n" + usage},
		{[]string{"-f"}, "flag needs an argument: -f\n" + usage},
		{[]string{"--help"}, usage},
	}
	for _, c := range cases {
		t.Run(strings.Join(c.words, " "), func(t *testing.T) {
			forBothStarts(t, func(t *testing.T, v *validateRig) {
				v.Validate(c.words...).Expect(t, "", c.stderr, 2)
				v.expectNothingReached(t)
			})
		})
	}
}

func TestValidateLastFileOptionWins(t *testing.T) {
	forBothStarts(t, func(t *testing.T, v *validateRig) {
		v.Runner.WriteFile("profile.yaml", []byte(validProfileYAML))
		v.Validate("-f", "none.yaml", "--file", "profile.yaml").
			Expect(t, Lines("OK", "Validation passed to: profile.json"), "", 0)
	})
}
func TestValidateFailures(t *testing.T) {
	seven := append([]string{"FAILED"}, sevenRequiredLines...)
	cases := []struct {
		name, file, content string
		stdout              string
	}{
		{"empty yaml", "profile.yaml", "", Lines(seven...)},
		{"yml is not decoded", "profile.yml", validProfileYAML, Lines(seven...)},
		{"empty extension", "profile.", validProfileYAML, Lines(seven...)},
		{"transformer key spelled correctly is skipped", "profile.yaml",
			"endpoints:\n  - request_transformer: {header_to_add: 5}\n",
			Lines(append([]string{"FAILED"}, append(sevenRequiredLines[:6:6],
				"Key: 'Profile.Endpoints[0].Public_dns' Error:Field validation for 'Public_dns' failed on the 'required' tag",
				"Key: 'Profile.Endpoints[0].Target_urls' Error:Field validation for 'Target_urls' failed on the 'required' tag")...)...)},
		{"conversion failures", "profile.yaml",
			"endpoints:\n  - request_tranformer: {header_to_add: 5}\n    rate_limit:\n      second: not-a-number\n      minute: -1\n      hour: 2.7\n",
			Lines("FAILED", "yaml: unmarshal errors:",
				"  line 2: cannot unmarshal !!int `5` into []string",
				"  line 4: cannot unmarshal !!str `not-a-n...` into uint32",
				"  line 5: cannot unmarshal !!int `-1` into uint32")},
		{"syntax error", "profile.yaml", "service_name: a\n org_name: b\n",
			Lines("FAILED", "yaml: line 2: mapping values are not allowed in this context")},
		{"json with byte-order mark", "profile.json", "\xEF\xBB\xBF" + validProfileJSON,
			Lines("FAILED", "json: line 1, column 1: invalid character U+FEFF (byte-order mark) looking for beginning of value")},
		{"json type failure", "profile.json", `{"endpoints": [{"uaa": {"enable": true}}]}`,
			Lines("FAILED", "json: cannot unmarshal bool into profile field UAA.enable of type string")},
		{"invalid values", "profile.yaml", validProfileYAML + "deploy_target: Dev\nservice_provider_project_id: 0F8FAD5B-D9CB-469F-A165-70867728950E\n",
			Lines("FAILED",
				"Key: 'Profile.Service_provider_project_id' Error:Field validation for 'Service_provider_project_id' failed on the 'uuid' tag",
				"Key: 'Profile.Deploy_target' Error:Field validation for 'Deploy_target' failed on the 'eq|eq|eq' tag")},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			if strings.HasSuffix(c.file, ".") {
				SkipOnWindows(t, "file names lose a trailing dot")
			}
			forBothStarts(t, func(t *testing.T, v *validateRig) {
				v.Runner.WriteFile(c.file, []byte(c.content))
				v.Validate("-f", c.file).Expect(t, c.stdout, "", 1)
				expectNames(t, v.Runner.Dir, c.file)
				v.expectNothingReached(t)
			})
		})
	}
}

func TestValidateMissingFile(t *testing.T) {
	forBothStarts(t, func(t *testing.T, v *validateRig) {
		v.Validate("-f", "missing.yaml").
			Expect(t, Lines("FAILED", "open missing.yaml: no such file or directory"), "", 1)
	})
}

// A device or a FIFO given as the profile is refused before it is read (or waited for): on
// Windows the reserved device names, with any extension and in any case.
func TestValidateProfileThatIsNoRegularFile(t *testing.T) {
	names := []string{"aux.yaml", "COM1.yaml", "CON.yaml", "nul.yaml", "Lpt1.JSON"}
	if !OnWindows() {
		names = []string{"fifo.yaml", "zero.yaml", "null.json"}
	}
	g := NewRig(t)
	if !OnWindows() {
		if err := syscall.Mkfifo(filepath.Join(g.Runner.Dir, "fifo.yaml"), 0o644); err != nil {
			t.Fatal(err)
		}
		for name, device := range map[string]string{"zero.yaml": "/dev/zero", "null.json": "/dev/null"} {
			if err := os.Symlink(device, filepath.Join(g.Runner.Dir, name)); err != nil {
				t.Fatal(err)
			}
		}
	}
	before := dirNames(t, g.Runner.Dir)
	for _, name := range names {
		t.Run(name, func(t *testing.T) {
			g.Kx("profile", "validate", "-f", name).Expect(t, Lines("FAILED", "open "+name+": not a regular file"), "", 1)
		})
	}
	expectNames(t, g.Runner.Dir, before...)
}

func TestValidateByteOrderMarks(t *testing.T) {
	utf16le := func(s string) []byte {
		out := []byte{0xFF, 0xFE}
		for _, u := range utf16.Encode([]rune(s)) {
			out = append(out, byte(u), byte(u>>8))
		}
		return out
	}
	utf16be := func(s string) []byte {
		out := []byte{0xFE, 0xFF}
		for _, u := range utf16.Encode([]rune(s)) {
			out = append(out, byte(u>>8), byte(u))
		}
		return out
	}
	cases := map[string][]byte{
		"utf-8":    append([]byte("\xEF\xBB\xBF"), validProfileYAML...),
		"utf-16le": utf16le(validProfileYAML),
		"utf-16be": utf16be(validProfileYAML),
	}
	for name, content := range cases {
		t.Run(name, func(t *testing.T) {
			forBothStarts(t, func(t *testing.T, v *validateRig) {
				v.Runner.WriteFile("profile.yaml", content)
				v.Validate("-f", "profile.yaml").Expect(t, Lines("OK", "Validation passed to: profile.json"), "", 0)
				if got := readFile(t, filepath.Join(v.Runner.Dir, "profile.json")); got != validProfileJSON {
					t.Errorf("profile.json:\n%s", got)
				}
			})
		})
	}
}

func TestValidateReplacesExistingJSON(t *testing.T) {
	forBothStarts(t, func(t *testing.T, v *validateRig) {
		v.Runner.WriteFile("profile.yaml", []byte(validProfileYAML))
		old := v.Runner.WriteFile("profile.json", []byte("an older text"))
		path := filepath.Join(v.Runner.Dir, old)
		if err := os.Chmod(path, 0o640); err != nil {
			t.Fatal(err)
		}
		v.Validate("-f", "profile.yaml").Expect(t, Lines("OK", "Validation passed to: profile.json"), "", 0)
		if got := readFile(t, path); got != validProfileJSON {
			t.Errorf("profile.json:\n%s", got)
		}
		if OnWindows() {
			t.Log("Windows: POSIX file modes are not kept (or made) by kx.exe")
		} else if info, err := os.Stat(path); err != nil || info.Mode().Perm() != 0o640 {
			t.Errorf("mode after replacing: %v %v, want 0640", info.Mode().Perm(), err)
		}
		expectNames(t, v.Runner.Dir, "profile.yaml", "profile.json")
	})
}

func TestValidateFailingWriteAfterOK(t *testing.T) {
	forBothStarts(t, func(t *testing.T, v *validateRig) {
		v.Runner.WriteFile("profile.yaml", []byte(validProfileYAML))
		if err := os.Mkdir(filepath.Join(v.Runner.Dir, "profile.json"), 0o755); err != nil {
			t.Fatal(err)
		}
		v.Validate("-f", "profile.yaml").
			Expect(t, Lines("OK", "FAILED", "write profile.json: is a directory"), "", 1)
		expectNames(t, v.Runner.Dir, "profile.yaml", "profile.json")
		expectNames(t, filepath.Join(v.Runner.Dir, "profile.json"))
	})
}

func TestValidateColour(t *testing.T) {
	forBothStarts(t, func(t *testing.T, v *validateRig) {
		v.Runner.TTY = true
		v.Runner.WriteFile("profile.yaml", []byte(validProfileYAML))
		res := v.Validate("-f", "profile.yaml")
		want := "\x1b[32;1mOK\x1b[0m\nValidation passed to: profile.json\n"
		if res.Stdout != want || res.Status != 0 {
			t.Errorf("got %q (status %d), want %q", res.Stdout, res.Status, want)
		}
	})
}
