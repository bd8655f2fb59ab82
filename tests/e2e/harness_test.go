// Checks of the harness itself, with Go clients in place of the binary: the fake host's
// records survive a real net/rpc round trip, the service records requests as sent, the proxy
// tunnels any host name to the service, and the runner's terminal is a terminal.
package e2e

import (
	"bufio"
	"compress/gzip"
	"crypto/tls"
	"crypto/x509"
	"fmt"
	"io"
	"net"
	"net/http"
	"net/rpc"
	"net/url"
	"reflect"
	"strings"
	"testing"
)

func TestHarnessHostRoundTrip(t *testing.T) {
	h := StartHost(t)
	h.Spaces[1].SecurityGroups = []GetSpace_SecurityGroup{{Name: "sg", Guid: "sg-1",
		Rules: []map[string]interface{}{{"ports": []interface{}{"443", 8080.0}, "log": true,
			"dest": map[string]interface{}{"cidr": "10.0.0.0/8"}}}}}
	h.Errors["AccessToken"] = "token refresh failed"
	client, err := rpc.Dial("tcp", "127.0.0.1:"+h.PortArg())
	if err != nil {
		t.Fatal(err)
	}
	defer client.Close()

	var space GetSpace_Model
	if err := client.Call("CliRpcCmd.GetSpace", OtherSpaceName, &space); err != nil {
		t.Fatal(err)
	}
	if !reflect.DeepEqual(space, h.Spaces[1]) {
		t.Errorf("GetSpace reply %+v, want %+v", space, h.Spaces[1])
	}
	var token string
	if err := client.Call("CliRpcCmd.AccessToken", "", &token); err == nil || err.Error() != "token refresh failed" {
		t.Errorf("AccessToken error %v, want the programmed text", err)
	}
	if err := client.Call("CliRpcCmd.GetSpace", "nowhere", &space); err == nil || err.Error() != "Space nowhere not found" {
		t.Errorf("unknown space: error %v", err)
	}
	want := []Call{{"GetSpace", OtherSpaceName}, {"AccessToken", ""}, {"GetSpace", "nowhere"}}
	if got := h.Calls(); !reflect.DeepEqual(got, want) {
		t.Errorf("calls %v, want %v", got, want)
	}
}

// rawRequest sends bytes over TLS to the service, naming serverName, and returns the answer.
func rawRequest(t *testing.T, conn net.Conn, s *Service, serverName, request string) *http.Response {
	t.Helper()
	roots := x509.NewCertPool()
	roots.AppendCertsFromPEM(s.CAPEM)
	tc := tls.Client(conn, &tls.Config{RootCAs: roots, ServerName: serverName})
	if _, err := io.WriteString(tc, request); err != nil {
		t.Fatal(err)
	}
	resp, err := http.ReadResponse(bufio.NewReader(tc), nil)
	if err != nil {
		t.Fatal(err)
	}
	return resp
}

func TestHarnessServiceThroughProxy(t *testing.T) {
	s := StartService(t, ProductionUKHost)
	p := StartProxy(t, s)
	s.Handle("POST", "/v2/setting", Answer{Status: 201, Body: `{"ok":true}`, Gzip: true,
		Headers: [][2]string{{"X-Trace", "1"}}})

	conn, err := net.Dial("tcp", strings.TrimPrefix(p.URL, "http://"))
	if err != nil {
		t.Fatal(err)
	}
	defer conn.Close()
	target := ProductionUKHost + ":443"
	fmt.Fprintf(conn, "CONNECT %s HTTP/1.1\r\nHost: %s\r\n\r\n", target, target)
	established, err := http.ReadResponse(bufio.NewReader(conn), nil)
	if err != nil || established.StatusCode != 200 {
		t.Fatalf("CONNECT: %v %v", established, err)
	}
	resp := rawRequest(t, conn, s, ProductionUKHost, "POST /v2/setting?a=1&b=%2F HTTP/1.1\r\n"+
		"Host: "+ProductionUKHost+"\r\nx-auth-token: one\r\nAccept-Encoding: deflate, gzip\r\n"+
		"X-Auth-Token: two\r\nContent-Length: 3\r\nConnection: close\r\n\r\nabc")
	zr, err := gzip.NewReader(resp.Body)
	if err != nil {
		t.Fatal(err)
	}
	body, _ := io.ReadAll(zr)
	if resp.StatusCode != 201 || string(body) != `{"ok":true}` || resp.Header.Get("X-Trace") != "1" {
		t.Errorf("answer %d %q %v", resp.StatusCode, body, resp.Header)
	}

	reqs := s.Requests()
	if len(reqs) != 1 {
		t.Fatalf("requests: %+v", reqs)
	}
	r := reqs[0]
	wantLines := []HeaderLine{{"Host", "Host", ProductionUKHost}, {"x-auth-token", "X-Auth-Token", "one"},
		{"Accept-Encoding", "Accept-Encoding", "deflate, gzip"}, {"X-Auth-Token", "X-Auth-Token", "two"},
		{"Content-Length", "Content-Length", "3"}, {"Connection", "Connection", "close"}}
	if !reflect.DeepEqual(r.Headers, wantLines) {
		t.Errorf("header lines %q, want %q", r.Headers, wantLines)
	}
	if r.RequestURI != "/v2/setting?a=1&b=%2F" || r.Path != "/v2/setting" || string(r.Body) != "abc" ||
		r.ContentLength != 3 || !r.GzipOffered || r.ServerName != ProductionUKHost ||
		!reflect.DeepEqual(r.Values("x-AUTH-token"), []string{"one", "two"}) {
		t.Errorf("request %+v", r)
	}
	if got := p.Targets(); !reflect.DeepEqual(got, []string{target}) {
		t.Errorf("proxy targets %v", got)
	}
}

func TestHarnessProxyRefusesPlainHTTP(t *testing.T) {
	s := StartService(t)
	p := StartProxy(t, s)
	proxyURL, _ := url.Parse(p.URL)
	client := &http.Client{Transport: &http.Transport{Proxy: http.ProxyURL(proxyURL)}}
	resp, err := client.Get("http://example.invalid/v2/setting")
	if err != nil {
		t.Fatal(err)
	}
	resp.Body.Close()
	reqs := p.Requests()
	if resp.StatusCode != 403 || len(reqs) != 1 || reqs[0].Method != "GET" ||
		reqs[0].Target != "http://example.invalid/v2/setting" || len(s.Requests()) != 0 {
		t.Errorf("status %d, proxy saw %+v", resp.StatusCode, reqs)
	}
}

func TestHarnessUnprogrammedPathAndRequestLineOrder(t *testing.T) {
	s := StartService(t)
	roots := x509.NewCertPool()
	roots.AppendCertsFromPEM(s.CAPEM)
	client := &http.Client{Transport: &http.Transport{TLSClientConfig: &tls.Config{RootCAs: roots}}}
	for i, path := range []string{"/v2/a", "/v2/b"} { // one kept-alive connection, two requests
		resp, err := client.Get(s.URL + path)
		if err != nil {
			t.Fatal(err)
		}
		body, _ := io.ReadAll(resp.Body)
		resp.Body.Close()
		if resp.StatusCode != 404 || string(body) != "no answer programmed for GET "+path+"\n" {
			t.Errorf("%s: %d %q", path, resp.StatusCode, body)
		}
		if got := s.Requests()[i]; got.Path != path || len(got.Headers) == 0 || got.Headers[0].Canonical != "Host" {
			t.Errorf("request %d: %+v", i, got)
		}
	}
}

func TestHarnessRunnerTerminal(t *testing.T) {
	for _, tty := range []bool{false, true} {
		r := &Runner{Binary: "/bin/sh", Env: map[string]string{"A": "b"}, Dir: t.TempDir(), Timeout: DefaultTimeout, TTY: tty, t: t}
		res := r.Exec("-c", `if test -t 1; then echo tty; else echo pipe; fi; echo "$A" >&2; printf 'x\n'; exit 3`)
		want := "pipe\nx\n"
		if tty {
			want = "tty\nx\n"
		}
		res.Expect(t, want, "b\n", 3)
	}
}
