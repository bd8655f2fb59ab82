// The CONNECT proxy: records what the client asks for and tunnels every CONNECT to the local
// service, whatever host it names, so that the built-in service URL can be reached through
// HTTPS_PROXY without leaving the machine. It never dials anything but the service.
package e2e

import (
	"bufio"
	"io"
	"net"
	"net/http"
	"strconv"
	"sync"
	"testing"
)

// ProxyRequest is one request the proxy received.
type ProxyRequest struct {
	Method string      // CONNECT, or the method of a plain HTTP request
	Target string      // host:port of a CONNECT, or the request URI of a plain request
	Header http.Header // the request's headers
}

// Proxy is a local HTTP proxy in front of one Service.
type Proxy struct {
	URL string // http://127.0.0.1:PORT, for HTTPS_PROXY
	// ConnectStatus, when not 0, refuses every CONNECT with this status instead of tunnelling.
	ConnectStatus int

	service  *Service
	mu       sync.Mutex
	requests []ProxyRequest
}

// StartProxy starts a proxy whose tunnels all lead to s.
func StartProxy(t *testing.T, s *Service) *Proxy {
	t.Helper()
	ln, err := net.Listen("tcp", "127.0.0.1:0")
	if err != nil {
		t.Fatalf("proxy: listen: %v", err)
	}
	p := &Proxy{URL: "http://" + ln.Addr().String(), service: s}
	t.Cleanup(func() { ln.Close() })
	go func() {
		for {
			c, err := ln.Accept()
			if err != nil {
				return
			}
			go p.serve(c)
		}
	}()
	return p
}

// Requests returns every request received so far, in order.
func (p *Proxy) Requests() []ProxyRequest {
	p.mu.Lock()
	defer p.mu.Unlock()
	return append([]ProxyRequest(nil), p.requests...)
}

// Targets returns the host:port of every CONNECT, in order.
func (p *Proxy) Targets() []string {
	var targets []string
	for _, r := range p.Requests() {
		if r.Method == http.MethodConnect {
			targets = append(targets, r.Target)
		}
	}
	return targets
}

func (p *Proxy) serve(client net.Conn) {
	defer client.Close()
	reader := bufio.NewReader(client)
	r, err := http.ReadRequest(reader)
	if err != nil {
		return
	}
	record := ProxyRequest{Method: r.Method, Target: r.RequestURI, Header: r.Header}
	if r.Method == http.MethodConnect {
		record.Target = r.Host
	}
	p.mu.Lock()
	p.requests = append(p.requests, record)
	refuse := p.ConnectStatus
	p.mu.Unlock()

	if r.Method != http.MethodConnect {
		io.WriteString(client, "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
		return
	}
	if refuse != 0 {
		writeStatus(client, refuse)
		return
	}
	upstream, err := net.Dial("tcp", p.service.Addr)
	if err != nil {
		writeStatus(client, http.StatusBadGateway)
		return
	}
	defer upstream.Close()
	io.WriteString(client, "HTTP/1.1 200 Connection established\r\n\r\n")
	// Bytes the client sent early are already in the reader's buffer.
	go func() {
		io.Copy(upstream, reader)
		if tcp, ok := upstream.(*net.TCPConn); ok {
			tcp.CloseWrite()
		}
	}()
	io.Copy(client, upstream)
}

func writeStatus(w io.Writer, status int) {
	io.WriteString(w, "HTTP/1.1 "+strconv.Itoa(status)+" "+http.StatusText(status)+
		"\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
}
