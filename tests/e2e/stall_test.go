// A service that stops answering, or stops reading what is sent, ends the command once no
// byte has moved for the stall bound (60 s; KX_STALL_SECONDS lowers it), with a message that
// names the service; answers and uploads that keep moving go on for as long as they move.
package e2e

import (
	"io"
	"net/http"
	"strconv"
	"strings"
	"testing"
	"time"
)

// stalled is the failure for the rig's service after `seconds` without a byte moving.
func stalled(g *Rig, seconds int) string {
	return failed("the service at " + g.Service.Addr + " stopped answering: nothing was sent or received for " +
		strconv.Itoa(seconds) + " seconds")
}

// hold waits until the client has gone (or half a minute), never answering.
func hold(r *http.Request) {
	select {
	case <-r.Context().Done():
	case <-time.After(30 * time.Second):
	}
}

// trickle answers `body` one byte at a time, `every` apart, after the headers
// (Content-Length declared), or stops for good after `stopAfter` bytes when that is >= 0.
// The bytes sent before the stop leave at once.
func trickle(a *arrival, body string, every time.Duration, stopAfter int) http.HandlerFunc {
	return func(w http.ResponseWriter, r *http.Request) {
		if a != nil {
			a.note()
		}
		w.Header().Set("Content-Length", strconv.Itoa(len(body)))
		w.WriteHeader(http.StatusOK)
		w.(http.Flusher).Flush()
		for i := 0; i < len(body); i++ {
			if i == stopAfter {
				hold(r)
				return
			}
			if stopAfter < 0 {
				time.Sleep(every)
			}
			w.Write([]byte{body[i]})
			w.(http.Flusher).Flush()
		}
	}
}

// arrival notes when a request reached the service's handler.
type arrival struct{ at chan time.Time }

func newArrival() *arrival { return &arrival{at: make(chan time.Time, 1)} }

func (a *arrival) note() {
	select {
	case a.at <- time.Now():
	default:
	}
}

// expectStallAfter checks the failure, and that the binary ended about `seconds` after the
// request reached the service, when the last byte moved (a little later under Wine, whose
// processes take a while to end).
func expectStallAfter(t *testing.T, g *Rig, res Result, seconds int, a *arrival) {
	t.Helper()
	ended := time.Now()
	res.Expect(t, stalled(g, seconds), "", 1)
	select {
	case arrived := <-a.at:
		bound := time.Duration(seconds) * time.Second
		slack := 3 * time.Second
		if OnWindows() {
			slack += 3 * time.Second
		}
		if waited := ended.Sub(arrived); waited < bound || waited > bound+slack {
			t.Errorf("gave up %v after the request came, want %v to %v", waited, bound, bound+slack)
		}
	default:
		t.Errorf("the request never reached the service")
	}
}

func TestStallServiceStopsAnswering(t *testing.T) {
	t.Run("no answer at all after the request", func(t *testing.T) {
		g := NewRig(t)
		g.Runner.Env["KX_STALL_SECONDS"] = "2"
		a := newArrival()
		g.Service.Handle("GET", "/v2/setting", Answer{Func: func(w http.ResponseWriter, r *http.Request) {
			a.note()
			hold(r) // reads the request, never answers
		}})
		expectStallAfter(t, g, g.Kx("setting", "list"), 2, a)
		if n := len(g.Service.Requests()); n != 1 {
			t.Errorf("the service got %d requests, want 1", n)
		}
	})
	t.Run("the headers, then nothing", func(t *testing.T) {
		g := NewRig(t)
		g.Runner.Env["KX_STALL_SECONDS"] = "2"
		a := newArrival()
		g.Service.Handle("GET", "/v2/setting", Answer{Func: trickle(a, strings.Repeat("x", 100), 0, 0)})
		expectStallAfter(t, g, g.Kx("setting", "list"), 2, a)
	})
	t.Run("part of the body, then nothing", func(t *testing.T) {
		g := NewRig(t)
		g.Runner.Env["KX_STALL_SECONDS"] = "2"
		a := newArrival()
		g.Service.Handle("GET", "/v2/setting", Answer{Func: trickle(a, `[{"a":1},{"b":2}]`, 0, 8)})
		expectStallAfter(t, g, g.Kx("setting", "list"), 2, a)
	})
	t.Run("a trickle slower than the bound", func(t *testing.T) {
		// One byte every 4 s against a 2 s bound (the answer: one byte every 5 s).
		g := NewRig(t)
		g.Runner.Env["KX_STALL_SECONDS"] = "2"
		a := newArrival()
		g.Service.Handle("GET", "/v2/setting", Answer{Func: trickle(a, "[]", 4*time.Second, -1)})
		expectStallAfter(t, g, g.Kx("setting", "list"), 2, a)
	})
	t.Run("a service that stops reading a large upload", func(t *testing.T) {
		g := NewRig(t)
		g.Runner.Env["KX_STALL_SECONDS"] = "2"
		file := g.Runner.WriteFile("big.json", []byte(`{"a":"`+strings.Repeat("x", 64<<20)+`"}`))
		read := make(chan time.Time, 1)
		g.Service.Handle("POST", "/v2/setting", Answer{Stream: func(w http.ResponseWriter, r *http.Request) {
			io.CopyN(io.Discard, r.Body, 1<<20) // one MiB, then no more reading and no answer
			read <- time.Now()
			hold(r)
		}})
		res := g.Kx("setting", "create", "-f", file)
		res.Expect(t, stalled(g, 2), "", 1)
		// The bytes still in flight fill the connection's buffers, then nothing moves.
		if waited := time.Since(<-read); waited > 8*time.Second {
			t.Errorf("gave up %v after the service stopped reading", waited)
		}
	})
}

func TestStallMovingTransfersGoOn(t *testing.T) {
	t.Run("an answer trickling faster than the bound", func(t *testing.T) {
		// Six bytes a second apart against a 3 s bound: 6 s in all, twice the bound.
		g := NewRig(t)
		g.Runner.Env["KX_STALL_SECONDS"] = "3"
		g.Service.Handle("GET", "/v2/setting", Answer{Func: trickle(nil, `[1,23]`, time.Second, -1)})
		res := g.Kx("setting", "list")
		res.Expect(t, Lines("[", "  1,", "  23", "]"), "", 0)
		if res.Elapsed < 6*time.Second {
			t.Errorf("done after %v: the answer was not trickled", res.Elapsed)
		}
	})
	// libcurl counts only whole header lines and decoded body bytes; the bound counts every
	// byte that arrives. Six bytes a second apart against a 3 s bound, where libcurl sees none.
	for _, c := range []struct{ name, head, tail string }{
		{"a header line trickling", "HTTP/1.1 200 OK\r\nX-Slow: ", "\r\nContent-Length: 2\r\nConnection: close\r\n\r\n[]"},
		{"a chunk extension trickling", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n2;x=",
			"\r\n[]\r\n0\r\n\r\n"},
	} {
		t.Run(c.name, func(t *testing.T) {
			g := NewRig(t)
			g.Runner.Env["KX_STALL_SECONDS"] = "3"
			g.Service.Handle("GET", "/v2/setting", Answer{Func: func(w http.ResponseWriter, r *http.Request) {
				conn, _, err := w.(http.Hijacker).Hijack()
				if err != nil {
					t.Errorf("hijack: %v", err)
					return
				}
				defer conn.Close()
				io.WriteString(conn, c.head)
				for _, b := range []byte("abcdef") {
					time.Sleep(time.Second)
					conn.Write([]byte{b})
				}
				io.WriteString(conn, c.tail)
			}})
			g.Kx("setting", "list").Expect(t, "[]\n", "", 0)
		})
	}
	t.Run("an answer that waits less than the bound before it starts", func(t *testing.T) {
		g := NewRig(t)
		g.Runner.Env["KX_STALL_SECONDS"] = "3"
		g.Service.Handle("GET", "/v2/setting", Answer{Func: func(w http.ResponseWriter, r *http.Request) {
			time.Sleep(2 * time.Second)
			io.WriteString(w, "[]")
		}})
		g.Kx("setting", "list").Expect(t, "[]\n", "", 0)
	})
	t.Run("a large upload read slowly", func(t *testing.T) {
		// Read at 8 MiB a second against a 2 s bound: 32 MiB take 4 s, twice the bound (20 MiB
		// under Wine, whose TLS is slow enough to spread them further).
		size := 32 << 20
		if OnWindows() {
			size = 20 << 20
		}
		g := NewRig(t)
		g.Runner.Env["KX_STALL_SECONDS"] = "2"
		g.Runner.Timeout = 60 * time.Second
		content := `{"a":"` + strings.Repeat("x", size) + `"}`
		file := g.Runner.WriteFile("big.json", []byte(content))
		type reading struct {
			bytes int64
			took  time.Duration
		}
		got := make(chan reading, 1)
		g.Service.Handle("PUT", "/v2/setting", Answer{Stream: func(w http.ResponseWriter, r *http.Request) {
			start := time.Now()
			var n int64
			for {
				m, err := io.CopyN(io.Discard, r.Body, 1<<20)
				n += m
				if err != nil {
					break
				}
				time.Sleep(125 * time.Millisecond)
			}
			got <- reading{n, time.Since(start)}
		}})
		res := g.Kx("setting", "update", "-f", file)
		res.Expect(t, Lines("Success"), "", 0)
		read := <-got
		if read.bytes != int64(len(content)) {
			t.Errorf("the service read %d bytes, want %d", read.bytes, len(content))
		}
		if read.took < 2*time.Second {
			t.Errorf("the upload took %v, less than the bound", read.took)
		}
	})
}

// The bound itself, unlowered: a minute of silence ends the command.
func TestStallDefaultBound(t *testing.T) {
	if testing.Short() {
		t.Skip("takes a minute")
	}
	g := NewRig(t)
	g.Runner.Timeout = 90 * time.Second
	a := newArrival()
	g.Service.Handle("GET", "/v2/setting", Answer{Func: func(w http.ResponseWriter, r *http.Request) {
		a.note()
		select {
		case <-r.Context().Done():
		case <-time.After(80 * time.Second):
		}
	}})
	res := g.Kx("setting", "list")
	expectStallAfter(t, g, res, 60, a)
	t.Logf("gave up after %v", res.Elapsed)
}
