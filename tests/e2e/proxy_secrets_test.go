// The password of a proxy URL appears in no output, whatever is wrong with the URL: kx checks
// the variable before libcurl reads it and masks the user-info in every text it prints.
package e2e

import (
	"encoding/base64"
	"strconv"
	"strings"
	"testing"
)

const encodeAdvice = "; a '#', '/', '?', '@' or space in the user name or password must be written as %23, %2F, %3F, %40 or %20"

// expectNoSecret fails the test when any of the secrets shows in stdout or stderr.
func expectNoSecret(t *testing.T, res Result, secrets ...string) {
	t.Helper()
	for _, secret := range secrets {
		if strings.Contains(res.Stdout, secret) || strings.Contains(res.Stderr, secret) {
			t.Errorf("%q shows: stdout %q, stderr %q", secret, res.Stdout, res.Stderr)
		}
	}
}

const controlInLogin = "its user name or password holds an encoded control character (%00 to %1F)"

func TestProxySecretsMalformedUrls(t *testing.T) {
	refused := func(variable, shown, why string) string {
		return failed(variable + " is not a proxy URL that kx can use (" + shown + "): " + why + encodeAdvice)
	}
	const badPort = "Port number was not a decimal number between 0 and 65535"
	cases := []struct {
		name, variable, url string
		secrets             []string
		stdout              string
	}{
		{"unencoded # in the password", "HTTPS_PROXY", "http://alice:Pa#ss9@127.0.0.1:1", []string{"Pa#ss9", "ss9"},
			refused("HTTPS_PROXY", "http://***@127.0.0.1:1", badPort)},
		{"unencoded / in the password", "https_proxy", "http://alice:Pa/ss9@127.0.0.1:1", []string{"Pa/ss9", "ss9"},
			refused("https_proxy", "http://***@127.0.0.1:1", badPort)},
		{"unencoded @ in the password", "HTTP_PROXY", "http://alice:P@ss9@127.0.0.1:1", []string{"P@ss9", "ss9"},
			refused("HTTP_PROXY", "http://***@127.0.0.1:1", "Bad hostname")},
		{"unencoded ? in the password", "http_proxy", "http://alice:Pa?ss9@127.0.0.1:1", []string{"Pa?ss9", "ss9"},
			refused("http_proxy", "http://***@127.0.0.1:1", badPort)},
		{"a space in the password", "HTTPS_PROXY", "http://alice:Pa ss9@127.0.0.1:1", []string{"Pa ss9", "ss9"},
			refused("HTTPS_PROXY", "http://***@127.0.0.1:1", "Bad password")},
		{"port 99999", "HTTPS_PROXY", "http://alice:Pass9@127.0.0.1:99999", []string{"Pass9"},
			refused("HTTPS_PROXY", "http://***@127.0.0.1:99999", badPort)},
		{"a digit password with # that parses as a port", "HTTPS_PROXY", "http://alice:1234#x@127.0.0.1:1",
			[]string{"1234", "alice"}, refused("HTTPS_PROXY", "http://***@127.0.0.1:1", "an '@' follows its host")},
		{"no scheme", "HTTPS_PROXY", "alice:Pa#ss9@127.0.0.1:1", []string{"Pa#ss9", "ss9"},
			refused("HTTPS_PROXY", "***@127.0.0.1:1", badPort)},
		{"scheme typo", "HTTPS_PROXY", "htp://alice:Pass9@127.0.0.1:1", []string{"Pass9"},
			failed("Unsupported proxy scheme for 'htp://***@127.0.0.1:1'")},
		{"unknown socks version", "HTTPS_PROXY", "socks9://alice:Pass9@127.0.0.1:1", []string{"Pass9"},
			failed("Unsupported proxy scheme for 'socks9://***@127.0.0.1:1'")},
		{"a host that does not resolve", "HTTPS_PROXY", "http://alice:Pass9@proxy.invalid:3128", []string{"Pass9"},
			failed("Could not resolve proxy: proxy.invalid")},
		// libcurl cannot decode these for the login and would send the request without the proxy.
		{"an encoded tab in the password", "HTTPS_PROXY", "http://alice:p%09ssw0rd@127.0.0.1:1", []string{"ssw0rd"},
			failed("HTTPS_PROXY is not a proxy URL that kx can use (http://***@127.0.0.1:1): " + controlInLogin)},
		{"an encoded line feed in the password", "HTTPS_PROXY", "http://alice:p%0Assw0rd@127.0.0.1:1",
			[]string{"ssw0rd"}, failed("HTTPS_PROXY is not a proxy URL that kx can use (http://***@127.0.0.1:1): " + controlInLogin)},
		{"an encoded NUL in the user name", "HTTP_PROXY", "http://al%00ice:pssw0rd@127.0.0.1:1", []string{"ssw0rd", "al%00ice"},
			failed("HTTP_PROXY is not a proxy URL that kx can use (http://***@127.0.0.1:1): " + controlInLogin)},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			if OnWindows() && c.variable != strings.ToUpper(c.variable) {
				t.Skip("Windows: environment names are case-insensitive")
			}
			g := NewRig(t)
			g.Runner.Env[c.variable] = c.url
			g.Service.Handle("GET", "/v2/setting", Answer{Body: "[]"})
			res := g.Kx("setting", "list")
			res.Expect(t, c.stdout, "", 1)
			expectNoSecret(t, res, c.secrets...)
			expectNoRequest(t, g)
		})
	}
}

func TestProxySecretsWorkingUrls(t *testing.T) {
	t.Run("a closed proxy port", func(t *testing.T) {
		g := NewRig(t)
		port := strconv.Itoa(freePort(t))
		g.Runner.Env["HTTPS_PROXY"] = "http://alice:Pa%23ss9@127.0.0.1:" + port
		res := g.Kx("setting", "list")
		expectClientFailure(t, res, port)
		expectNoSecret(t, res, "Pa%23ss9", "Pa#ss9", "alice")
	})
	t.Run("a proxy that refuses the tunnel", func(t *testing.T) {
		g := NewRig(t)
		p := StartProxy(t, g.Service)
		p.ConnectStatus = 407
		g.Runner.Env["HTTPS_PROXY"] = strings.Replace(p.URL, "http://", "http://alice:Pa%23ss9@", 1)
		res := g.Kx("setting", "list")
		expectClientFailure(t, res, "407")
		expectNoSecret(t, res, "Pa%23ss9", "Pa#ss9", "alice")
	})
	t.Run("an encoded password reaches the proxy decoded", func(t *testing.T) {
		g := NewRig(t)
		p := StartProxy(t, g.Service)
		g.Runner.Env["HTTPS_PROXY"] = strings.Replace(p.URL, "http://", "http://alice:Pa%23s%2Fs%40%209@", 1)
		g.Service.Handle("GET", "/v2/setting", Answer{Body: "[]"})
		res := g.Kx("setting", "list")
		res.Expect(t, "[]\n", "", 0)
		reqs := p.Requests()
		want := "Basic " + base64.StdEncoding.EncodeToString([]byte("alice:Pa#s/s@ 9"))
		if len(reqs) != 1 || reqs[0].Header.Get("Proxy-Authorization") != want {
			t.Errorf("proxy requests %+v, want one with Proxy-Authorization %q", reqs, want)
		}
	})
	t.Run("ALL_PROXY is not read, malformed or not", func(t *testing.T) {
		g := NewRig(t)
		g.Runner.Env["ALL_PROXY"] = "http://alice:Pa#ss9@127.0.0.1:1"
		g.Service.Handle("GET", "/v2/setting", Answer{Body: "[]"})
		g.Kx("setting", "list").Expect(t, "[]\n", "", 0)
	})
}
