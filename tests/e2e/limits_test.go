// Limits on what goes over the wire: the size of a request's head, the scheme of the service
// URL, and answers whose headers are too large for the client.
package e2e

import (
	"net"
	"strconv"
	"strings"
	"sync"
	"testing"
	"time"
)

// A request head that a server would not read to its end is refused before anything is sent;
// the refusal names the part that is too long, never a header's value.
func TestLimitsRequestHead(t *testing.T) {
	const limit = "a request's URL and headers may take at most 64 KiB"
	longID := strings.Repeat("i", 130900)
	// The size named is the URL's, or the header line's ("Name: value" and its line end).
	tokenLine := func(token string) string { return strconv.Itoa(len("X-Auth-Token: \r\n") + len(token)) }
	cases := []struct {
		name  string
		token string
		words []string
		too   func(g *Rig) string
	}{
		{"a long id in the URL", DefaultToken, []string{"profile", "show", longID}, func(g *Rig) string {
			return "the request URL is too long (" + strconv.Itoa(len(g.Service.URL+"/v2/access/"+longID)) + " bytes)"
		}},
		{"a 200 KB token", "bearer " + strings.Repeat("t", 200000), []string{"setting", "list"}, func(*Rig) string {
			return `the request header "X-Auth-Token" is too long (` + tokenLine("bearer "+strings.Repeat("t", 200000)) + " bytes)"
		}},
		{"a token over 1 MiB", "bearer " + strings.Repeat("t", 1<<20+10), []string{"setting", "list"}, func(*Rig) string {
			return `the request header "X-Auth-Token" is too long (` + tokenLine("bearer "+strings.Repeat("t", 1<<20+10)) + " bytes)"
		}},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			g := NewRig(t)
			g.Runner.Timeout = 10 * time.Second // a head the server never finishes reading hangs
			g.Host.Token = c.token
			g.Kx(c.words...).Expect(t, failed(c.too(g)+": "+limit), "", 1)
			expectNoRequest(t, g)
		})
	}
	t.Run("a head just under the limit is sent", func(t *testing.T) {
		g := NewRig(t)
		id := strings.Repeat("i", 60000)
		g.Service.Handle("GET", "/v2/access/"+id, Answer{Status: 404, Body: "none"})
		g.Kx("profile", "show", id).Expect(t, failed("Failed: none"), "", 1)
	})
}

// A listener that records whether anything connected to it.
type tapListener struct {
	ln        net.Listener
	mu        sync.Mutex
	connected int
}

func startTap(t *testing.T) *tapListener {
	ln, err := net.Listen("tcp", "127.0.0.1:0")
	if err != nil {
		t.Fatal(err)
	}
	tap := &tapListener{ln: ln}
	go func() {
		for {
			c, err := ln.Accept()
			if err != nil {
				return
			}
			tap.mu.Lock()
			tap.connected++
			tap.mu.Unlock()
			go func() {
				buf := make([]byte, 4096)
				c.SetReadDeadline(time.Now().Add(2 * time.Second))
				c.Read(buf)
				c.Write([]byte("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n[]"))
				c.Close()
			}()
		}
	}()
	t.Cleanup(func() { ln.Close() })
	return tap
}

func (tap *tapListener) Connections() int {
	tap.mu.Lock()
	defer tap.mu.Unlock()
	return tap.connected
}

// The service URL from the environment carries the access token: only https:// will do.
func TestLimitsServiceURLScheme(t *testing.T) {
	const refused = "KX_SERVICE_URL must be an https:// URL with a host name; nothing was sent\n"
	t.Run("plain HTTP reaches nothing", func(t *testing.T) {
		tap := startTap(t)
		for _, url := range []string{"http://" + tap.ln.Addr().String(), "HTTP://" + tap.ln.Addr().String() + "/"} {
			g := NewRig(t)
			g.Runner.Env["KX_SERVICE_URL"] = url
			g.Kx("setting", "list").Expect(t, refused, "", 1)
		}
		if n := tap.Connections(); n != 0 {
			t.Errorf("the plain-HTTP listener got %d connections", n)
		}
	})
	t.Run("the scheme in capitals is https too", func(t *testing.T) {
		g := NewRig(t)
		g.Runner.Env["KX_SERVICE_URL"] = "HTTPS://" + g.Service.Addr
		g.Service.Handle("GET", "/v2/setting", Answer{Body: "[]"})
		g.Kx("setting", "list").Expect(t, "[]\n", "", 0)
	})
	t.Run("a query or fragment reaches nothing", func(t *testing.T) {
		// Request paths are appended to the URL: after '?' or '#' they would address another
		// resource ("DELETE /" for "profile delete abc").
		const hasQuery = "KX_SERVICE_URL must not hold a '?' or '#' (the request paths are added to its end); nothing was sent\n"
		for _, suffix := range []string{"/#", "/?", "?x=1", "/base#frag"} {
			g := NewRig(t)
			g.Runner.Env["KX_SERVICE_URL"] = "https://" + g.Service.Addr + suffix
			g.Kx("profile", "delete", "abc").Expect(t, hasQuery, "", 1)
			if n := len(g.Service.Requests()); n != 0 {
				t.Errorf("%s: the service got %d requests", suffix, n)
			}
		}
	})
	t.Run("a redirect to plain HTTP is not followed", func(t *testing.T) {
		tap := startTap(t)
		g := NewRig(t)
		g.Service.Handle("GET", "/v2/setting", Answer{Status: 302, Location: "http://" + tap.ln.Addr().String() + "/x"})
		res := g.Kx("setting", "list")
		if res.Status != 1 || !strings.HasPrefix(res.Stdout, "FAILED\n") || !strings.Contains(res.Stdout, "http") {
			t.Errorf("got %+v, want FAILED and the client's refusal of http", res)
		}
		if n := tap.Connections(); n != 0 {
			t.Errorf("the plain-HTTP listener got %d connections", n)
		}
	})
}

// Answers with headers beyond what the client holds end in an error that says so.
func TestLimitsAnswerHeaders(t *testing.T) {
	cases := []struct {
		name    string
		headers [][2]string
	}{
		{"one 1 MiB header line", [][2]string{{"X-Big", strings.Repeat("h", 1<<20)}}},
		{"a line just over 100 KiB", [][2]string{{"X-Big", strings.Repeat("h", 100<<10)}}},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			g := NewRig(t)
			g.Service.Handle("GET", "/v2/setting", Answer{Body: "[]", Headers: c.headers})
			g.Kx("setting", "list").Expect(t, failed("the service's answer has a header line larger than 100 KiB"), "", 1)
		})
	}
}
