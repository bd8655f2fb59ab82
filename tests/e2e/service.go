// The local HTTPS service: a test CA made at start, a server certificate for 127.0.0.1,
// localhost and any names a test asks for, programmable answers per method and path, and a
// record of every request exactly as it came over the wire (after TLS).
package e2e

import (
	"bufio"
	"bytes"
	"compress/gzip"
	"context"
	"crypto"
	"crypto/ecdsa"
	"crypto/elliptic"
	"crypto/rand"
	"crypto/rsa"
	"crypto/tls"
	"crypto/x509"
	"crypto/x509/pkix"
	"encoding/pem"
	"fmt"
	"io"
	"log"
	"math/big"
	"net"
	"net/http"
	"net/textproto"
	"os"
	"path/filepath"
	"strings"
	"sync"
	"testing"
	"time"
)

// ProductionUKHost is the host of the default service URL that the build configures.
const ProductionUKHost = "kestrix.uk.veltra.example"

// Answer is what the service replies to one method and path.
type Answer struct {
	Status   int         // 0 means 200
	Body     string      // sent as is (compressed first when Gzip is set)
	Headers  [][2]string // extra answer headers, in this order
	Gzip     bool        // gzip the body and send Content-Encoding: gzip
	Location string      // a Location header, for redirects (use with a 3xx Status)
	// Func, when set, answers instead of the fields above; the request body can still be read.
	Func http.HandlerFunc
	// Stream, when set, answers instead of all the above and is called before the service
	// reads the request body, so that it can read it slowly or not at all; the request is
	// recorded without its body.
	Stream http.HandlerFunc
}

// HeaderLine is one request header line as received.
type HeaderLine struct {
	Name      string // as written on the wire
	Canonical string // textproto's canonical form of Name
	Value     string // without surrounding blanks
}

// Request is one request as the service received it.
type Request struct {
	Method        string
	RequestURI    string // path and raw query exactly as on the request line
	Path          string
	RawQuery      string
	Proto         string
	Host          string // the Host header
	ServerName    string // the TLS server name (SNI) the client asked for
	Headers       []HeaderLine
	Header        http.Header // the same headers as a map, for convenience
	Body          []byte
	ContentLength int64 // -1 when the length was not declared
	GzipOffered   bool  // Accept-Encoding names gzip
}

// Values returns every value of the header with this (case-insensitive) name, in order.
func (r Request) Values(name string) []string {
	want := textproto.CanonicalMIMEHeaderKey(name)
	var values []string
	for _, h := range r.Headers {
		if h.Canonical == want {
			values = append(values, h.Value)
		}
	}
	return values
}

// clientOwnHeaders are the headers any HTTP client sends of its own accord; the rest of a
// request's headers are the plug-in's.
var clientOwnHeaders = map[string]bool{"Host": true, "User-Agent": true, "Accept": true,
	"Accept-Encoding": true, "Content-Length": true}

// OwnHeaders returns the plug-in's own headers (those of clientOwnHeaders left out) as
// "Name: value", in the order received.
func (r Request) OwnHeaders() []string {
	var own []string
	for _, h := range r.Headers {
		if !clientOwnHeaders[h.Canonical] {
			own = append(own, h.Canonical+": "+h.Value)
		}
	}
	return own
}

// IsClientOwnHeader tells whether any HTTP client sends this (canonical) header by itself.
func IsClientOwnHeader(name string) bool { return clientOwnHeaders[name] }

// CanonicalNames returns the canonical header names in received order, repeats included.
func (r Request) CanonicalNames() []string {
	var names []string
	for _, h := range r.Headers {
		names = append(names, h.Canonical)
	}
	return names
}

// Service is a local HTTPS server trusted through the CA file at CAFile.
type Service struct {
	URL    string // https://127.0.0.1:PORT, no trailing slash
	Addr   string // 127.0.0.1:PORT
	CAFile string // PEM of the test CA, for SSL_CERT_FILE
	CAPEM  []byte

	mu        sync.Mutex
	answers   map[string]Answer
	requests  []Request
	tlsErrors []string
	tlsFailed chan struct{} // closed at the first failed handshake
	listener  net.Listener
}

// StartService starts the service with a certificate for 127.0.0.1, localhost and hosts.
func StartService(t *testing.T, hosts ...string) *Service {
	t.Helper()
	caPEM, cert, err := makeCertificates(append([]string{"localhost"}, hosts...))
	if err != nil {
		t.Fatalf("service: certificates: %v", err)
	}
	caFile := filepath.Join(t.TempDir(), "ca.pem")
	if err := os.WriteFile(caFile, caPEM, 0o600); err != nil {
		t.Fatalf("service: %v", err)
	}
	ln, err := net.Listen("tcp", "127.0.0.1:0")
	if err != nil {
		t.Fatalf("service: listen: %v", err)
	}
	s := &Service{
		Addr:      ln.Addr().String(),
		URL:       "https://" + ln.Addr().String(),
		CAFile:    caFile,
		CAPEM:     caPEM,
		answers:   map[string]Answer{},
		tlsFailed: make(chan struct{}),
	}
	s.listener = &tlsListener{Listener: ln, service: s,
		config: &tls.Config{Certificates: []tls.Certificate{cert}, NextProtos: []string{"http/1.1"}}}
	server := &http.Server{
		Handler:     http.HandlerFunc(s.serveHTTP),
		ConnContext: func(ctx context.Context, c net.Conn) context.Context { return context.WithValue(ctx, connKey{}, c) },
		ErrorLog:    log.New(io.Discard, "", 0),
	}
	go server.Serve(s.listener)
	t.Cleanup(func() { server.Close() })
	return s
}

// Handle programs the answer to method and path (the path without query); method "" matches
// any method not programmed on its own. Unprogrammed requests get 404 with a telling body.
func (s *Service) Handle(method, path string, a Answer) {
	s.mu.Lock()
	defer s.mu.Unlock()
	s.answers[method+" "+path] = a
}

// Requests returns every request received so far, in order.
func (s *Service) Requests() []Request {
	s.mu.Lock()
	defer s.mu.Unlock()
	return append([]Request(nil), s.requests...)
}

// TLSErrors returns the failed TLS handshakes (for example a client that rejected the
// certificate), one text each. The server reads a broken-off handshake on its own goroutine,
// possibly after the client has exited: it waits for the first failure, at most wait long.
func (s *Service) TLSErrors(wait time.Duration) []string {
	select {
	case <-s.tlsFailed:
	case <-time.After(wait):
	}
	s.mu.Lock()
	defer s.mu.Unlock()
	return append([]string(nil), s.tlsErrors...)
}

func (s *Service) serveHTTP(w http.ResponseWriter, r *http.Request) {
	s.mu.Lock()
	stream := s.answers[r.Method+" "+r.URL.Path].Stream
	s.mu.Unlock()
	var body []byte
	if stream == nil {
		body, _ = io.ReadAll(r.Body)
		r.Body = io.NopCloser(bytes.NewReader(body))
	}
	conn, _ := r.Context().Value(connKey{}).(*recordingConn)
	req := Request{
		Method: r.Method, RequestURI: r.RequestURI, Path: r.URL.Path, RawQuery: r.URL.RawQuery,
		Proto: r.Proto, Host: r.Host, Header: r.Header, Body: body, ContentLength: r.ContentLength,
	}
	if conn != nil {
		req.Headers = conn.headerLines(r.Method + " " + r.RequestURI + " ")
		req.ServerName = conn.tls.ConnectionState().ServerName
	}
	for _, v := range req.Values("Accept-Encoding") {
		req.GzipOffered = req.GzipOffered || strings.Contains(v, "gzip")
	}

	s.mu.Lock()
	s.requests = append(s.requests, req)
	a, ok := s.answers[r.Method+" "+r.URL.Path]
	if !ok {
		a, ok = s.answers[" "+r.URL.Path]
	}
	s.mu.Unlock()

	if !ok {
		http.Error(w, fmt.Sprintf("no answer programmed for %s %s", r.Method, r.URL.Path), http.StatusNotFound)
		return
	}
	if a.Stream != nil {
		a.Stream(w, r)
		return
	}
	if a.Func != nil {
		a.Func(w, r)
		return
	}
	writeAnswer(w, a)
}

func writeAnswer(w http.ResponseWriter, a Answer) {
	payload := []byte(a.Body)
	if a.Gzip {
		var buf bytes.Buffer
		zw := gzip.NewWriter(&buf)
		zw.Write(payload)
		zw.Close()
		payload = buf.Bytes()
		w.Header().Set("Content-Encoding", "gzip")
	}
	for _, h := range a.Headers {
		w.Header().Add(h[0], h[1])
	}
	if a.Location != "" {
		w.Header().Set("Location", a.Location)
	}
	status := a.Status
	if status == 0 {
		status = http.StatusOK
	}
	w.Header().Set("Content-Length", fmt.Sprint(len(payload)))
	w.WriteHeader(status)
	w.Write(payload)
}

type connKey struct{}

// tlsListener hands net/http connections already wrapped in TLS and in a recorder, so that
// the recorder sees the plain request bytes.
type tlsListener struct {
	net.Listener
	service *Service
	config  *tls.Config
}

func (l *tlsListener) Accept() (net.Conn, error) {
	c, err := l.Listener.Accept()
	if err != nil {
		return nil, err
	}
	tc := tls.Server(c, l.config)
	return &recordingConn{Conn: tc, tls: tc, service: l.service}, nil
}

// recordingConn keeps every decrypted byte read, to recover header order and spelling that
// net/http's parsed map loses.
type recordingConn struct {
	net.Conn
	tls       *tls.Conn
	service   *Service
	handshake sync.Once
	mu        sync.Mutex
	seen      []byte
	pos       int // where the next request line is searched
}

func (c *recordingConn) Read(p []byte) (int, error) {
	c.handshake.Do(func() {
		if err := c.tls.Handshake(); err != nil {
			c.service.mu.Lock()
			if len(c.service.tlsErrors) == 0 {
				close(c.service.tlsFailed)
			}
			c.service.tlsErrors = append(c.service.tlsErrors, err.Error())
			c.service.mu.Unlock()
		}
	})
	n, err := c.tls.Read(p)
	c.mu.Lock()
	c.seen = append(c.seen, p[:n]...)
	c.mu.Unlock()
	return n, err
}

func (c *recordingConn) Write(p []byte) (int, error) { return c.tls.Write(p) }
func (c *recordingConn) Close() error                { return c.tls.Close() }

// headerLines finds the request that starts with requestLine and returns its header lines.
func (c *recordingConn) headerLines(requestLine string) []HeaderLine {
	c.mu.Lock()
	defer c.mu.Unlock()
	start := bytes.Index(c.seen[c.pos:], []byte(requestLine))
	if start < 0 {
		return nil
	}
	start += c.pos
	end := bytes.Index(c.seen[start:], []byte("\r\n\r\n"))
	if end < 0 {
		return nil
	}
	end += start
	c.pos = end + 4
	var lines []HeaderLine
	scanner := bufio.NewScanner(bytes.NewReader(c.seen[start:end]))
	scanner.Scan() // the request line
	for scanner.Scan() {
		name, value, _ := strings.Cut(strings.TrimSuffix(scanner.Text(), "\r"), ":")
		lines = append(lines, HeaderLine{Name: name, Canonical: textproto.CanonicalMIMEHeaderKey(name),
			Value: strings.Trim(value, " \t")})
	}
	return lines
}

// Under Wine, Windows' certificate chain check now and then finds an ECDSA signature invalid
// (CertGetCertificateChain: not signature-valid); it checks RSA ones reliably. The two RSA keys
// are made once, as they are slow to make; each service still gets certificates of its own.
var rsaKeys struct {
	once     sync.Once
	ca, leaf *rsa.PrivateKey
	err      error
}

// newKey returns a key for a certificate: a fresh ECDSA one, or under Wine one of the RSA
// pair (ca chooses which).
func newKey(ca bool) (crypto.Signer, error) {
	if !OnWindows() {
		return ecdsa.GenerateKey(elliptic.P256(), rand.Reader)
	}
	rsaKeys.once.Do(func() {
		if rsaKeys.ca, rsaKeys.err = rsa.GenerateKey(rand.Reader, 2048); rsaKeys.err == nil {
			rsaKeys.leaf, rsaKeys.err = rsa.GenerateKey(rand.Reader, 2048)
		}
	})
	if ca {
		return rsaKeys.ca, rsaKeys.err
	}
	return rsaKeys.leaf, rsaKeys.err
}

// makeCertificates returns a fresh CA (PEM) and a server certificate signed by it for
// 127.0.0.1 and the given host names.
func makeCertificates(hosts []string) ([]byte, tls.Certificate, error) {
	caKey, err := newKey(true)
	if err != nil {
		return nil, tls.Certificate{}, err
	}
	now := time.Now()
	caTemplate := &x509.Certificate{
		SerialNumber:          big.NewInt(1),
		Subject:               pkix.Name{CommonName: "kx e2e test CA"},
		NotBefore:             now.Add(-time.Hour),
		NotAfter:              now.Add(24 * time.Hour),
		KeyUsage:              x509.KeyUsageCertSign | x509.KeyUsageCRLSign,
		BasicConstraintsValid: true,
		IsCA:                  true,
	}
	caDER, err := x509.CreateCertificate(rand.Reader, caTemplate, caTemplate, caKey.Public(), caKey)
	if err != nil {
		return nil, tls.Certificate{}, err
	}
	caCert, _ := x509.ParseCertificate(caDER)

	key, err := newKey(false)
	if err != nil {
		return nil, tls.Certificate{}, err
	}
	template := &x509.Certificate{
		SerialNumber: big.NewInt(2),
		Subject:      pkix.Name{CommonName: "127.0.0.1"},
		NotBefore:    now.Add(-time.Hour),
		NotAfter:     now.Add(24 * time.Hour),
		KeyUsage:     x509.KeyUsageDigitalSignature,
		ExtKeyUsage:  []x509.ExtKeyUsage{x509.ExtKeyUsageServerAuth},
		// The address as a DNS name too: Schannel matches a host only against DNS names.
		DNSNames:    append(append([]string{}, hosts...), "127.0.0.1"),
		IPAddresses: []net.IP{net.IPv4(127, 0, 0, 1)},
	}
	der, err := x509.CreateCertificate(rand.Reader, template, caCert, key.Public(), caKey)
	if err != nil {
		return nil, tls.Certificate{}, err
	}
	caPEM := pem.EncodeToMemory(&pem.Block{Type: "CERTIFICATE", Bytes: caDER})
	return caPEM, tls.Certificate{Certificate: [][]byte{der}, PrivateKey: key}, nil
}
