// What SSL_CERT_FILE and SSL_CERT_DIR name is checked before anything is sent: a named pipe
// or a device is never opened (reading one would wait for ever), and a file that cannot
// serve as a CA bundle is refused with its reason.
package e2e

import (
	"io"
	"net"
	"os"
	"os/exec"
	"path/filepath"
	"strings"
	"syscall"
	"testing"
	"time"
)

func TestTrustCaFileProblems(t *testing.T) {
	cases := []struct {
		name   string
		make   func(t *testing.T, path string) // nil: nothing there
		reason string
		posix  string // not empty: the reason this case needs POSIX
	}{
		{"missing", nil, "no such file or directory", ""},
		{"empty", func(t *testing.T, path string) { writeFile(t, path, "") }, "the file is empty", ""},
		{"a directory", func(t *testing.T, path string) { os.Mkdir(path, 0o755) }, "not a regular file but a directory", ""},
		{"garbage", func(t *testing.T, path string) { writeFile(t, path, "hello\n") },
			`no PEM certificate in it (no "-----BEGIN" line)`, ""},
		{"a damaged certificate", func(t *testing.T, path string) {
			writeFile(t, path, "-----BEGIN CERTIFICATE-----\nbm90IGEgY2VydGlmaWNhdGU=\n-----END CERTIFICATE-----\n")
		}, "the TLS library could not read the certificates in it", ""},
		{"a named pipe", func(t *testing.T, path string) {
			if err := syscall.Mkfifo(path, 0o600); err != nil {
				t.Fatal(err)
			}
		}, "not a regular file but a named pipe (FIFO)", "named pipes in the file system"},
		{"a device", func(t *testing.T, path string) {
			if err := os.Symlink("/dev/zero", path); err != nil {
				t.Fatal(err)
			}
		}, "not a regular file but a device", "/dev/zero"},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			if c.posix != "" {
				SkipOnWindows(t, c.posix)
			}
			g := NewRig(t)
			path := filepath.Join(t.TempDir(), "ca.pem")
			if c.make != nil {
				c.make(t, path)
			}
			g.Runner.Env["SSL_CERT_FILE"] = path
			g.Runner.Timeout = 10 * time.Second // a reader of the pipe would wait for ever
			res := g.Kx("setting", "list")
			res.Expect(t, failed("error setting certificate file: "+path+" (SSL_CERT_FILE): "+c.reason), "", 1)
			expectNoRequest(t, g)
			if c.posix != "" && res.Elapsed > 3*time.Second {
				t.Errorf("refused after %v", res.Elapsed) // the reader would have waited for ever
			}
		})
	}
}

func TestTrustCaDirProblems(t *testing.T) {
	SkipOnWindows(t, "Schannel reads no certificate directory")
	t.Run("a named pipe among the hashed certificates", func(t *testing.T) {
		g := NewRig(t)
		dir := t.TempDir()
		writeFile(t, filepath.Join(dir, "5ed36f99.0"), string(g.Service.CAPEM))
		if err := syscall.Mkfifo(filepath.Join(dir, "0123abcd.0"), 0o600); err != nil {
			t.Fatal(err)
		}
		delete(g.Runner.Env, "SSL_CERT_FILE")
		g.Runner.Env["SSL_CERT_DIR"] = dir
		g.Runner.Timeout = 10 * time.Second
		res := g.Kx("setting", "list")
		res.Expect(t, failed("error setting certificate path: "+dir+" (SSL_CERT_DIR): 0123abcd.0 is not a regular file but a named pipe (FIFO)"), "", 1)
		expectNoRequest(t, g)
	})
	t.Run("a hashed entry that turns into a named pipe after the check", func(t *testing.T) {
		// The entry leads nowhere while kx checks the directory; the pipe appears once kx has
		// connected, before the handshake in which the TLS library looks the issuer up.
		g := NewRig(t)
		dir := t.TempDir()
		out, err := exec.Command("openssl", "x509", "-hash", "-noout", "-in", g.Service.CAFile).Output()
		if err != nil {
			t.Fatalf("openssl: %v", err)
		}
		entry := strings.TrimSpace(string(out)) + ".0"
		later := filepath.Join(dir, "later.pem")
		if err := os.Symlink(later, filepath.Join(dir, entry)); err != nil {
			t.Fatal(err)
		}
		addr := forwardOnConnect(t, g.Service.Addr, func() {
			if err := syscall.Mkfifo(later, 0o600); err != nil {
				t.Error(err)
			}
		})
		delete(g.Runner.Env, "SSL_CERT_FILE")
		g.Runner.Env["SSL_CERT_DIR"] = dir
		g.Runner.Env["KX_SERVICE_URL"] = "https://" + addr
		g.Runner.Timeout = 20 * time.Second // an open of the pipe would wait for ever
		res := g.Kx("setting", "list")
		res.Expect(t, failed("error setting certificate path: "+dir+" (SSL_CERT_DIR): "+entry+
			" is not a regular file but a named pipe (FIFO)"), "", 1)
		expectNoRequest(t, g)
	})
	t.Run("a file where a directory should be", func(t *testing.T) {
		g := NewRig(t)
		g.Runner.Env["SSL_CERT_DIR"] = g.Service.CAFile
		res := g.Kx("setting", "list")
		res.Expect(t, failed("error setting certificate path: "+g.Service.CAFile+" (SSL_CERT_DIR): not a directory but a file"), "", 1)
	})
	t.Run("no hashed certificate in the directory", func(t *testing.T) {
		// c_rehash never run: the TLS library would find no issuer and fail every request.
		for _, withPem := range []bool{true, false} {
			g := NewRig(t)
			dir := t.TempDir()
			if withPem {
				writeFile(t, filepath.Join(dir, "company-ca.pem"), string(g.Service.CAPEM))
			}
			delete(g.Runner.Env, "SSL_CERT_FILE")
			g.Runner.Env["SSL_CERT_DIR"] = dir
			g.Kx("setting", "list").Expect(t, failed("error setting certificate path: "+dir+" (SSL_CERT_DIR): "+
				"no hashed certificate in it (a file named HHHHHHHH.0 after its subject's hash); "+
				"make them with \"openssl rehash "+dir+"\" (or c_rehash)"), "", 1)
			expectNoRequest(t, g)
		}
	})
	t.Run("a list of directories, as OpenSSL reads it", func(t *testing.T) {
		g := NewRig(t)
		g.Runner.Env["SSL_CERT_DIR"] = t.TempDir() + ":" + t.TempDir()
		g.Service.Handle("GET", "/v2/setting", Answer{Body: "[]"})
		g.Kx("setting", "list").Expect(t, "[]\n", "", 0)
	})
}

func writeFile(t *testing.T, path, content string) {
	t.Helper()
	if err := os.WriteFile(path, []byte(content), 0o644); err != nil {
		t.Fatal(err)
	}
}

// A bundle of many certificates, as the system's with a private CA added at its end.
func TestTrustBundleOfManyCertificates(t *testing.T) {
	g := NewRig(t)
	path := filepath.Join(t.TempDir(), "bundle.pem")
	system, _ := os.ReadFile("/etc/ssl/certs/ca-certificates.crt")
	writeFile(t, path, string(system)+string(g.Service.CAPEM))
	g.Runner.Env["SSL_CERT_FILE"] = path
	g.Service.Handle("GET", "/v2/setting", Answer{Body: "[]"})
	g.Kx("setting", "list").Expect(t, "[]\n", "", 0)
}

// forwardOnConnect listens on loopback and passes one connection on to `to`, after calling
// `connected`; it returns the address to connect to.
func forwardOnConnect(t *testing.T, to string, connected func()) string {
	t.Helper()
	ln, err := net.Listen("tcp", "127.0.0.1:0")
	if err != nil {
		t.Fatal(err)
	}
	t.Cleanup(func() { ln.Close() })
	go func() {
		in, err := ln.Accept()
		if err != nil {
			return
		}
		defer in.Close()
		connected()
		out, err := net.Dial("tcp", to)
		if err != nil {
			return
		}
		defer out.Close()
		go io.Copy(out, in)
		io.Copy(in, out)
	}()
	return ln.Addr().String()
}
