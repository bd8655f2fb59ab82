// The plug-in shell as the user meets it: routing and help, the login context, option
// parsing, the request that reaches the service, status handling, redirects, compression,
// proxies, trust, colours, and the token staying out of every message.
package e2e

import (
	"fmt"
	"net"
	"net/http"
	"net/http/httptest"
	"os/exec"
	"path/filepath"
	"strconv"
	"strings"
	"testing"
)

// The option listing of setting create and update.
const settingFileListing = "  -f string\n" +
	"    \tSpecify service provider settings file('PATH/filename').\n" +
	"  -file string\n" +
	"    \tSpecify service provider settings file('PATH/filename').\n"

func failed(text string) string { return Lines("FAILED", text) }

func sameStrings(a, b []string) bool {
	return fmt.Sprint(a) == fmt.Sprint(b) && len(a) == len(b)
}

// expectNoRequest checks that nothing reached the service.
func expectNoRequest(t *testing.T, g *Rig) {
	t.Helper()
	if reqs := g.Service.Requests(); len(reqs) != 0 {
		t.Errorf("service got %d requests, want none: %+v", len(reqs), reqs)
	}
}

// expectSharedHeaders checks the four shared headers: once each, in order, with these values,
// and nothing else but what the client itself adds.
func expectSharedHeaders(t *testing.T, req Request, token string) {
	t.Helper()
	var ours []string
	for _, h := range req.Headers {
		switch h.Canonical {
		case "Host", "User-Agent", "Accept-Encoding", "Content-Length":
		default:
			ours = append(ours, h.Canonical+": "+h.Value)
		}
	}
	want := []string{"Connection: Close", "Content-Type: application/json",
		"X-Auth-Token: " + token, "X-Auth-Project-Id: " + DefaultSpaceGuid}
	if !sameStrings(ours, want) {
		t.Errorf("headers beyond the client's own:\n got  %q\n want %q", ours, want)
	}
}

// expectBare checks that a followed redirect carries none of the shared headers.
func expectBare(t *testing.T, req Request) {
	t.Helper()
	for _, name := range []string{"Connection", "Content-Type", "X-Auth-Token", "X-Auth-Project-Id"} {
		if v := req.Values(name); len(v) != 0 {
			t.Errorf("followed request to %s carries %s: %q", req.RequestURI, name, v)
		}
	}
	if len(req.Body) != 0 || req.Method != "GET" {
		t.Errorf("followed request: %s with a body of %d bytes, want a GET without body", req.Method, len(req.Body))
	}
}

func TestShellRoutingAndHelp(t *testing.T) {
	cases := []struct {
		words  []string
		stdout string
		status int
	}{
		{nil, topUsage + "\n", 0},
		{[]string{"help"}, topUsage + "\n", 0},
		{[]string{"help", "setting"}, settingHelp, 0},
		{[]string{"help", "profile"}, profileUsage, 0},
		{[]string{"help", "loglevel"}, loglevelHelp, 0},
		{[]string{"help", "trail"}, trailHelp, 0},
		{[]string{"help", "trail", "send"}, trailHelp, 0},
		{[]string{"help", "help"}, failed("Unexpected command (help) for kx, try --help to see commands"), 1},
		{[]string{"help", "Setting"}, failed("Unexpected command (Setting) for kx, try --help to see commands"), 1},
		{[]string{"bogus"}, failed("Unexpected command (bogus), try --help to see commands"), 1},
		{[]string{"Setting"}, failed("Unexpected command (Setting), try --help to see commands"), 1},
		{[]string{"--help"}, failed("Unexpected command (--help), try --help to see commands"), 1},
		{[]string{"-v"}, failed("Unexpected command (-v), try --help to see commands"), 1},
		{[]string{"-h", "setting"}, failed("Unexpected command (-h), try --help to see commands"), 1},
	}
	g := NewRig(t)
	for _, c := range cases {
		t.Run(strings.Join(append([]string{"kx"}, c.words...), " "), func(t *testing.T) {
			g.Kx(c.words...).Expect(t, c.stdout, "", c.status)
		})
	}
	expectNoRequest(t, g)

	t.Run("uninstall", func(t *testing.T) {
		h := StartHost(t)
		r := NewRunner(t, h, g.Service)
		r.Run("CLI-MESSAGE-UNINSTALL").Expect(t, Lines("Thanks for using Veltra-Kestrix plugin!"), "", 0)
		if len(h.Methods()) != 0 {
			t.Errorf("host calls: got %q, want none", h.Methods())
		}
	})
}

func TestShellLoginFailures(t *testing.T) {
	cases := []struct {
		name    string
		setup   func(h *Host)
		message string
		calls   []string
	}{
		{"endpoint call fails", func(h *Host) { h.Errors["ApiEndpoint"] = "no endpoint" },
			"Cannot continue. Is your API endpoint set?", loginCalls[:1]},
		{"not logged in", func(h *Host) { h.LoggedIn = false },
			"Not logged in. Use 'cf login' to log in.", loginCalls[:2]},
		{"login question fails", func(h *Host) { h.Errors["IsLoggedIn"] = "broken" },
			"Not logged in. Use 'cf login' to log in.", loginCalls[:2]},
		{"empty endpoint, not logged in", func(h *Host) { h.Endpoint = ""; h.LoggedIn = false },
			"Not logged in. Use 'cf login' to log in.", loginCalls[:2]},
		{"no org and no space", func(h *Host) { h.Org = Organization{}; h.CurrentSpace = Space{} },
			"No org targeted, use 'cf target -o ORG'", loginCalls[:3]},
		{"org call fails", func(h *Host) { h.Errors["GetCurrentOrg"] = "broken" },
			"No org targeted, use 'cf target -o ORG'", loginCalls[:3]},
		{"no space", func(h *Host) { h.CurrentSpace = Space{} },
			"No space targeted, use 'cf target -s SPACE'", loginCalls[:5]},
		{"space call fails", func(h *Host) { h.Errors["GetCurrentSpace"] = "broken" },
			"No space targeted, use 'cf target -s SPACE'", loginCalls[:5]},
		{"token call fails", func(h *Host) { h.Errors["AccessToken"] = "token expired" },
			"Err: token expired", loginCalls},
	}
	lines := [][]string{{"kx"}, {"kx", "help", "setting"}, {"kx", "bogus"},
		{"kx", "setting", "list"}, {"kx", "setting", "create", "-x"}}
	for _, c := range cases {
		// cf upgrades a plug-in by uninstalling it first: the marker is answered in every login
		// state, without a host call, or the upgrade would leave no kx installed.
		t.Run(c.name+"/CLI-MESSAGE-UNINSTALL", func(t *testing.T) {
			g := NewRig(t)
			c.setup(g.Host)
			g.Runner.Run("CLI-MESSAGE-UNINSTALL").Expect(t, Lines("Thanks for using Veltra-Kestrix plugin!"), "", 0)
			if len(g.Host.Methods()) != 0 {
				t.Errorf("host calls: got %q, want none", g.Host.Methods())
			}
			expectNoRequest(t, g)
		})
		for _, words := range lines {
			t.Run(c.name+"/"+strings.Join(words, " "), func(t *testing.T) {
				g := NewRig(t)
				c.setup(g.Host)
				g.Runner.Run(words...).Expect(t, Lines(c.message), "", 1)
				if !sameStrings(g.Host.Methods(), c.calls) {
					t.Errorf("host calls: got %q, want %q", g.Host.Methods(), c.calls)
				}
				expectNoRequest(t, g)
			})
		}
	}
}

func TestShellOptionErrors(t *testing.T) {
	cases := []struct {
		words  []string
		stderr string
	}{
		{[]string{"create", "-x"}, "flag provided but not defined: -x\n"},
		{[]string{"create", "-f", "s.json", "--nope=1"}, "flag provided but not defined: -nope\n"},
		{[]string{"create", "-f"}, "flag needs an argument: -f\n"},
		{[]string{"update", "--file"}, "flag needs an argument: -file\n"},
		{[]string{"create", "---f", "x"}, "bad flag syntax: ---f\n"},
		{[]string{"update", "-=x"}, "bad flag syntax: -=x\n"},
		{[]string{"create", "-h"}, ""},
		{[]string{"create", "-help"}, ""},
		{[]string{"update", "--h"}, ""},
		{[]string{"update", "-f", "s.json", "--help"}, ""},
	}
	g := NewRig(t)
	g.Runner.WriteFile("s.json", []byte("{}"))
	for _, c := range cases {
		t.Run(strings.Join(c.words, " "), func(t *testing.T) {
			res := g.Kx(append([]string{"setting"}, c.words...)...)
			res.Expect(t, "", c.stderr+"Usage of kx setting "+c.words[0]+":\n"+settingFileListing, 2)
		})
	}
	expectNoRequest(t, g)
}

func TestShellRequestAndStatus(t *testing.T) {
	t.Run("headers, token unchanged", func(t *testing.T) {
		g := NewRig(t)
		g.Host.Token = "bearer  odd token\twith tab"
		g.Service.Handle("GET", "/v2/setting", Answer{Body: "[]"})
		g.Kx("setting", "list").Expect(t, "[]\n", "", 0)
		reqs := g.Service.Requests()
		if len(reqs) != 1 {
			t.Fatalf("got %d requests", len(reqs))
		}
		expectSharedHeaders(t, reqs[0], "bearer  odd token\twith tab")
		if !reqs[0].GzipOffered || reqs[0].Proto != "HTTP/1.1" {
			t.Errorf("gzip offered %v, protocol %s", reqs[0].GzipOffered, reqs[0].Proto)
		}
	})
	cases := []struct {
		name   string
		answer Answer
		stdout string
	}{
		{"201 with a body fails", Answer{Status: 201, Body: "created"}, failed("Failed: created")},
		{"500 with an empty body", Answer{Status: 500}, failed("Failed: ")},
		{"204", Answer{Status: 204}, failed("Failed: ")},
		{"404 body kept whole", Answer{Status: 404, Body: "a\nb\n"}, "FAILED\nFailed: a\nb\n\n"},
		{"gzip undone", Answer{Body: `{"a":[1,2]}`, Gzip: true}, Lines("{", `  "a": [`, "    1,", "    2", "  ]", "}")},
		{"gzip failure body undone", Answer{Status: 500, Body: "broken", Gzip: true}, failed("Failed: broken")},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			g := NewRig(t)
			g.Service.Handle("GET", "/v2/setting", c.answer)
			g.Kx("setting", "list").Expect(t, c.stdout, "", map[bool]int{true: 0, false: 1}[!strings.HasPrefix(c.stdout, "FAILED")])
		})
	}
}

// hops answers /v2/hop/N with a redirect to hop N+1 up to last, then 200 "[]".
func hops(g *Rig, last int) {
	g.Service.Handle("", "/v2/setting", Answer{Status: 302, Location: "/v2/hop/1"})
	for i := 1; i <= last; i++ {
		a := Answer{Status: 302, Location: fmt.Sprint(i + 1)} // relative: /v2/hop/N+1
		if i == last {
			a = Answer{Body: "[]"}
		}
		g.Service.Handle("", fmt.Sprintf("/v2/hop/%d", i), a)
	}
}

func TestShellRedirects(t *testing.T) {
	for _, status := range []int{301, 302, 303, 307} {
		t.Run(fmt.Sprintf("GET %d followed without our headers", status), func(t *testing.T) {
			g := NewRig(t)
			g.Service.Handle("GET", "/v2/setting", Answer{Status: status, Location: "/v2/moved?x=1"})
			g.Service.Handle("GET", "/v2/moved", Answer{Body: `{"a":1}`})
			g.Kx("setting", "list").Expect(t, Lines("{", `  "a": 1`, "}"), "", 0)
			reqs := g.Service.Requests()
			if len(reqs) != 2 || reqs[1].RequestURI != "/v2/moved?x=1" {
				t.Fatalf("requests: %+v", reqs)
			}
			expectSharedHeaders(t, reqs[0], DefaultToken)
			expectBare(t, reqs[1])
		})
	}
	t.Run("GET 308 not followed", func(t *testing.T) {
		g := NewRig(t)
		g.Service.Handle("GET", "/v2/setting", Answer{Status: 308, Location: "/v2/moved", Body: "permanent"})
		g.Kx("setting", "list").Expect(t, failed("Failed: permanent"), "", 1)
		if n := len(g.Service.Requests()); n != 1 {
			t.Errorf("got %d requests, want 1", n)
		}
	})
	for _, c := range []struct {
		sub, method string
		status      int
		follows     bool
	}{
		{"create", "POST", 302, true}, {"create", "POST", 303, true}, {"update", "PUT", 302, true},
		{"update", "PUT", 303, true}, {"create", "POST", 301, false}, {"create", "POST", 307, false},
		{"update", "PUT", 307, false},
	} {
		t.Run(fmt.Sprintf("%s %d", c.method, c.status), func(t *testing.T) {
			g := NewRig(t)
			file := g.Runner.WriteFile("s.json", []byte(`{"k":"v"}`))
			g.Service.Handle(c.method, "/v2/setting", Answer{Status: c.status, Location: "https://" + g.Service.Addr + "/v2/done", Body: "moved"})
			g.Service.Handle("", "/v2/done", Answer{})
			res := g.Kx("setting", c.sub, "-f", file)
			reqs := g.Service.Requests()
			if !c.follows {
				res.Expect(t, failed("Failed: moved"), "", 1)
				if len(reqs) != 1 {
					t.Errorf("got %d requests, want 1", len(reqs))
				}
				return
			}
			res.Expect(t, Lines("Success"), "", 0)
			if len(reqs) != 2 || reqs[1].Path != "/v2/done" {
				t.Fatalf("requests: %+v", reqs)
			}
			expectBare(t, reqs[1])
			if reqs[1].ContentLength > 0 {
				t.Errorf("followed GET declares a length of %d", reqs[1].ContentLength)
			}
		})
	}
	t.Run("POST 302 then a failure status decides", func(t *testing.T) {
		g := NewRig(t)
		file := g.Runner.WriteFile("s.json", []byte(`{}`))
		g.Service.Handle("POST", "/v2/setting", Answer{Status: 302, Location: "/v2/done"})
		g.Service.Handle("GET", "/v2/done", Answer{Status: 500, Body: "after redirect"})
		g.Kx("setting", "create", "-f", file).Expect(t, failed("Failed: after redirect"), "", 1)
	})
	t.Run("DELETE 302 not followed", func(t *testing.T) {
		g := NewRig(t)
		g.Service.Handle("DELETE", "/v2/setting/"+DefaultSpaceGuid, Answer{Status: 302, Location: "/v2/done", Body: "moved"})
		g.Kx("setting", "delete", DefaultSpaceGuid).Expect(t, failed("Failed: moved"), "", 1)
		if n := len(g.Service.Requests()); n != 1 {
			t.Errorf("got %d requests, want 1", n)
		}
	})
	t.Run("nine redirects are followed", func(t *testing.T) {
		g := NewRig(t)
		hops(g, 9) // setting -> hop/1 ... hop/8 -> hop/9 answers
		g.Kx("setting", "list").Expect(t, "[]\n", "", 0)
		if n := len(g.Service.Requests()); n != 10 {
			t.Errorf("got %d requests, want 10", n)
		}
	})
	t.Run("the tenth redirect stops", func(t *testing.T) {
		g := NewRig(t)
		hops(g, 10)
		res := g.Kx("setting", "list")
		res.Expect(t, failed("stopped after 10 redirects"), "", 1)
		if n := len(g.Service.Requests()); n != 10 {
			t.Errorf("got %d requests, want 10", n)
		}
	})
	t.Run("redirect without Location", func(t *testing.T) {
		g := NewRig(t)
		g.Service.Handle("GET", "/v2/setting", Answer{Status: 302})
		g.Kx("setting", "list").Expect(t, failed("302 response missing Location header"), "", 1)
	})
	t.Run("redirect to another scheme", func(t *testing.T) {
		g := NewRig(t)
		g.Service.Handle("GET", "/v2/setting", Answer{Status: 302, Location: "ftp://127.0.0.1/x"})
		res := g.Kx("setting", "list")
		if res.Status != 1 || !strings.HasPrefix(res.Stdout, "FAILED\n") || strings.Count(res.Stdout, "\n") != 2 {
			t.Errorf("got %+v, want FAILED and one line of the client's error", res)
		}
	})
}

func TestShellProxies(t *testing.T) {
	t.Run("default production UK service through HTTPS_PROXY", func(t *testing.T) {
		for _, variable := range []string{"HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy"} {
			t.Run(variable, func(t *testing.T) {
				g := NewRig(t, ProductionUKHost)
				p := StartProxy(t, g.Service)
				delete(g.Runner.Env, "KX_SERVICE_URL")
				g.Runner.Env[variable] = p.URL
				g.Service.Handle("GET", "/v2/setting", Answer{Body: "[]"})
				g.Kx("setting", "list").Expect(t, "[]\n", "", 0)
				if want := []string{ProductionUKHost + ":443"}; !sameStrings(p.Targets(), want) {
					t.Errorf("proxy targets: got %q, want %q", p.Targets(), want)
				}
				reqs := g.Service.Requests()
				if len(reqs) != 1 || reqs[0].Host != ProductionUKHost || reqs[0].ServerName != ProductionUKHost {
					t.Fatalf("requests: %+v", reqs)
				}
				expectSharedHeaders(t, reqs[0], DefaultToken)
				if v := p.Requests()[0].Header.Get("X-Auth-Token"); v != "" {
					t.Errorf("the proxy saw the token")
				}
			})
		}
	})
	t.Run("HTTPS_PROXY before HTTP_PROXY, upper case before lower", func(t *testing.T) {
		SkipOnWindows(t, "environment names are case-insensitive: HTTPS_PROXY and https_proxy are one variable")
		g := NewRig(t)
		good := StartProxy(t, g.Service)
		bad := StartProxy(t, g.Service)
		bad.ConnectStatus = 403
		g.Runner.Env["HTTPS_PROXY"] = good.URL
		g.Runner.Env["https_proxy"] = bad.URL
		g.Runner.Env["HTTP_PROXY"] = bad.URL
		g.Service.Handle("GET", "/v2/setting", Answer{Body: "[]"})
		g.Kx("setting", "list").Expect(t, "[]\n", "", 0)
		if len(good.Targets()) != 1 || len(bad.Requests()) != 0 {
			t.Errorf("good proxy %q, other proxy %d requests", good.Targets(), len(bad.Requests()))
		}
	})
	t.Run("an empty HTTPS_PROXY leaves https_proxy", func(t *testing.T) {
		g := NewRig(t)
		p := StartProxy(t, g.Service)
		g.Runner.Env["HTTPS_PROXY"] = ""
		g.Runner.Env["https_proxy"] = p.URL
		g.Service.Handle("GET", "/v2/setting", Answer{Body: "[]"})
		g.Kx("setting", "list").Expect(t, "[]\n", "", 0)
		if want := []string{g.Service.Addr}; !sameStrings(p.Targets(), want) {
			t.Errorf("proxy targets: got %q, want %q", p.Targets(), want)
		}
	})
	for _, variable := range []string{"NO_PROXY", "no_proxy"} {
		t.Run(variable+" goes direct", func(t *testing.T) {
			g := NewRig(t)
			p := StartProxy(t, g.Service)
			g.Runner.Env["HTTPS_PROXY"] = p.URL
			g.Runner.Env[variable] = "example.test,127.0.0.1"
			g.Service.Handle("GET", "/v2/setting", Answer{Body: "[]"})
			g.Kx("setting", "list").Expect(t, "[]\n", "", 0)
			if len(p.Requests()) != 0 {
				t.Errorf("the proxy was used: %+v", p.Requests())
			}
		})
	}
	t.Run("ALL_PROXY is not read", func(t *testing.T) {
		g := NewRig(t)
		p := StartProxy(t, g.Service)
		g.Runner.Env["ALL_PROXY"] = p.URL
		g.Runner.Env["all_proxy"] = p.URL
		g.Service.Handle("GET", "/v2/setting", Answer{Body: "[]"})
		g.Kx("setting", "list").Expect(t, "[]\n", "", 0)
		if len(p.Requests()) != 0 {
			t.Errorf("the proxy was used: %+v", p.Requests())
		}
	})
	t.Run("a refused tunnel fails with the client's error", func(t *testing.T) {
		g := NewRig(t)
		p := StartProxy(t, g.Service)
		p.ConnectStatus = 403
		g.Runner.Env["HTTPS_PROXY"] = p.URL
		res := g.Kx("setting", "list")
		expectClientFailure(t, res, "403")
		expectNoRequest(t, g)
	})
}

// expectClientFailure checks for "FAILED" and one line of the client's own error text that
// mentions `mention`, and that the token is nowhere in the output.
func expectClientFailure(t *testing.T, res Result, mention string) {
	t.Helper()
	lines := strings.Split(res.Stdout, "\n")
	if res.Status != 1 || res.Stderr != "" || len(lines) != 3 || lines[0] != "FAILED" || lines[2] != "" ||
		!strings.Contains(lines[1], mention) {
		t.Errorf("got status %d, stdout %q, stderr %q; want FAILED and one error line mentioning %q",
			res.Status, res.Stdout, res.Stderr, mention)
	}
	for _, secret := range []string{DefaultToken, "tok-e2e"} {
		if strings.Contains(res.Stdout+res.Stderr, secret) {
			t.Errorf("the token appears in the output: %q", res.Stdout+res.Stderr)
		}
	}
}

func TestShellTrustAndConnectionFailures(t *testing.T) {
	t.Run("untrusted certificate", func(t *testing.T) {
		// Windows itself refuses the certificate; Wine 8's Schannel takes any certificate when
		// no CA file is given.
		SkipOnWindows(t, "under Wine, Schannel accepts any certificate without a CA file")
		g := NewRig(t)
		delete(g.Runner.Env, "SSL_CERT_FILE")
		// The TLS library's reason, then whose certificate it was and the README's advice.
		res := g.Kx("setting", "list")
		expectClientFailure(t, res, "certificate")
		if want := " (the service at " + g.Service.Addr + "); if its certificate comes from a CA of your own, such as a " +
			"company proxy's, name that CA's file: export SSL_CERT_FILE=/path/company-ca.pem\n"; !strings.HasPrefix(res.Stdout, "FAILED\nSSL certificate problem: ") ||
			!strings.HasSuffix(res.Stdout, want) {
			t.Errorf("stdout %q, want the TLS library's reason followed by %q", res.Stdout, want)
		}
		expectNoRequest(t, g)
		if len(g.Service.TLSErrors(DefaultTimeout)) == 0 {
			t.Errorf("the service saw no broken-off handshake")
		}
	})
	t.Run("an HTTPS proxy's certificate not trusted", func(t *testing.T) {
		SkipOnWindows(t, "under Wine, Schannel accepts any certificate without a CA file")
		g := NewRig(t)
		// A TLS listener whose certificate no CA of the rig signed: the handshake with the proxy fails.
		untrusted := httptest.NewUnstartedServer(http.NotFoundHandler())
		untrusted.StartTLS()
		t.Cleanup(untrusted.Close)
		proxy := "https://" + untrusted.Listener.Addr().String()
		g.Runner.Env["HTTPS_PROXY"] = strings.Replace(proxy, "https://", "https://alice:Pa55word@", 1)
		res := g.Kx("setting", "list")
		expectClientFailure(t, res, "certificate")
		expectNoSecret(t, res, "Pa55word", "alice")
		if want := " (the proxy https://***@" + untrusted.Listener.Addr().String() + "); if its certificate comes from a CA " +
			"of your own, such as a company proxy's, name that CA's file: export SSL_CERT_FILE=/path/company-ca.pem\n"; !strings.HasSuffix(res.Stdout, want) {
			t.Errorf("stdout %q, want it to end in %q", res.Stdout, want)
		}
		expectNoRequest(t, g)
	})
	t.Run("host name not in the certificate", func(t *testing.T) {
		g := NewRig(t)
		// The tunnel leads to the real service under a name its certificate lacks.
		p := StartProxy(t, g.Service)
		g.Runner.Env["HTTPS_PROXY"] = p.URL
		g.Runner.Env["KX_SERVICE_URL"] = "https://wrong-name.example"
		expectClientFailure(t, g.Kx("setting", "list"), "wrong-name.example")
		expectNoRequest(t, g)
	})
	t.Run("SSL_CERT_DIR", func(t *testing.T) {
		SkipOnWindows(t, "Schannel reads no certificate directory; kx.exe fails on SSL_CERT_DIR saying so")
		g := NewRig(t)
		dir := t.TempDir()
		out, err := exec.Command("openssl", "x509", "-hash", "-noout", "-in", g.Service.CAFile).Output()
		if err != nil {
			t.Skipf("openssl: %v", err)
		}
		link := filepath.Join(dir, strings.TrimSpace(string(out))+".0")
		if err := exec.Command("cp", g.Service.CAFile, link).Run(); err != nil {
			t.Fatal(err)
		}
		delete(g.Runner.Env, "SSL_CERT_FILE")
		g.Runner.Env["SSL_CERT_DIR"] = dir
		g.Service.Handle("GET", "/v2/setting", Answer{Body: "[]"})
		g.Kx("setting", "list").Expect(t, "[]\n", "", 0)
	})
	t.Run("connection refused", func(t *testing.T) {
		g := NewRig(t)
		port := strconv.Itoa(freePort(t))
		g.Runner.Env["KX_SERVICE_URL"] = "https://127.0.0.1:" + port
		expectClientFailure(t, g.Kx("setting", "list"), port)
	})
	t.Run("a token that would split the header", func(t *testing.T) {
		g := NewRig(t)
		g.Host.Token = "bearer tok-e2e\r\nX-Injected: 1"
		res := g.Kx("setting", "list")
		res.Expect(t, failed(`invalid header field value for "X-Auth-Token"`), "", 1)
		expectNoRequest(t, g)
	})
	t.Run("a handshake that never ends is bounded", func(t *testing.T) {
		if testing.Short() {
			t.Skip("takes ten seconds")
		}
		ln, err := net.Listen("tcp", "127.0.0.1:0")
		if err != nil {
			t.Fatal(err)
		}
		defer ln.Close()
		go func() {
			for {
				c, err := ln.Accept()
				if err != nil {
					return
				}
				defer c.Close() // accepted, never answered
			}
		}()
		g := NewRig(t)
		g.Runner.Env["KX_SERVICE_URL"] = "https://" + ln.Addr().String()
		// The handshake's own limit ends it (its message says so), before the runner's.
		res := g.Kx("setting", "list")
		res.Expect(t, failed("TLS handshake timeout"), "", 1)
	})
}

func TestShellColours(t *testing.T) {
	const green, red, reset = "\x1b[32;1m", "\x1b[31;1m", "\x1b[0m"
	cases := []struct {
		tty     bool
		cfColor *string
		colour  bool
	}{
		{true, nil, true},
		{true, strp("true"), true},
		{true, strp("FALSE"), true},
		{true, strp(""), true},
		{true, strp("false"), false},
		{false, nil, false},
		{false, strp("true"), false},
	}
	for _, c := range cases {
		name := fmt.Sprintf("tty=%v CF_COLOR=%v", c.tty, c.cfColor)
		if c.cfColor != nil {
			name = fmt.Sprintf("tty=%v CF_COLOR=%q", c.tty, *c.cfColor)
		}
		t.Run(name, func(t *testing.T) {
			g := NewRig(t)
			g.Runner.TTY = c.tty
			if c.cfColor != nil {
				g.Runner.Env["CF_COLOR"] = *c.cfColor
			}
			file := g.Runner.WriteFile("s.json", []byte("{}"))
			g.Service.Handle("POST", "/v2/setting", Answer{})
			g.Service.Handle("PUT", "/v2/setting", Answer{Status: 500, Body: "no"})
			success, failure := "Success\n", "FAILED\nFailed: no\n"
			uninstall := "Thanks for using Veltra-Kestrix plugin!\n"
			if c.colour {
				success = green + "Success" + reset + "\n"
				failure = red + "FAILED" + reset + "\nFailed: no\n"
				uninstall = "\x1b[35;1mThanks for using Veltra-Kestrix plugin!" + reset + "\n"
			}
			g.Kx("setting", "create", "-f", file).Expect(t, success, "", 0)
			g.Kx("setting", "update", "-f", file).Expect(t, failure, "", 1)
			g.Runner.Run("CLI-MESSAGE-UNINSTALL").Expect(t, uninstall, "", 0)
			// Only status words are coloured.
			g.Kx().Expect(t, topUsage+"\n", "", 0)
		})
	}
}

func strp(s string) *string { return &s }
