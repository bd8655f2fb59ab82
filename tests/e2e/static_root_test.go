// The release binary copied alone into a nearly empty root: no shared libraries, no NSS
// modules, only hosts, nsswitch.conf, resolv.conf and perhaps a CA bundle. It must resolve
// the proxy and the service by name from /etc/hosts and find the bundle where the
// distributions keep it.
package e2e

import (
	"debug/elf"
	"io"
	"os"
	"path/filepath"
	"runtime"
	"strings"
	"testing"
)

const (
	rootProxyName   = "proxy.kx.test"
	rootServiceName = "service.kx.test"
)

// staticBinary returns KX_BINARY when it is a statically linked ELF file and the test may
// chroot; otherwise the test is skipped with the reason.
func staticBinary(t *testing.T) string {
	t.Helper()
	if runtime.GOOS != "linux" {
		t.Skip("the minimal-root tests run a static Linux binary")
	}
	if os.Geteuid() != 0 {
		t.Skip("the minimal-root tests need root (chroot)")
	}
	path := Binary(t)
	f, err := elf.Open(path)
	if err != nil {
		t.Fatalf("%s: %v", path, err)
	}
	defer f.Close()
	for _, p := range f.Progs {
		if p.Type == elf.PT_INTERP {
			t.Skipf("%s is dynamically linked: the minimal-root tests run on the release binary (scripts/release, then KX_BINARY=dist/kx-VERSION-linux64)", path)
		}
	}
	return path
}

func copyFile(t *testing.T, from, to string, mode os.FileMode) {
	t.Helper()
	in, err := os.Open(from)
	if err != nil {
		t.Fatal(err)
	}
	defer in.Close()
	if err := os.MkdirAll(filepath.Dir(to), 0o755); err != nil {
		t.Fatal(err)
	}
	out, err := os.OpenFile(to, os.O_CREATE|os.O_WRONLY|os.O_TRUNC, mode)
	if err != nil {
		t.Fatal(err)
	}
	if _, err := io.Copy(out, in); err != nil {
		t.Fatal(err)
	}
	if err := out.Close(); err != nil {
		t.Fatal(err)
	}
}

// minimalRoot lays out a root with the binary at /kx, the name files, and the service's CA
// at caPath ("" for none), and returns a rig whose runner runs inside it.
func minimalRoot(t *testing.T, binary, caPath string) (*Rig, string) {
	t.Helper()
	g := NewRig(t, ProductionUKHost, rootServiceName)
	root := t.TempDir()
	if err := os.Chmod(root, 0o755); err != nil {
		t.Fatal(err)
	}
	copyFile(t, binary, filepath.Join(root, "kx"), 0o755)
	files := map[string]string{
		"etc/hosts":         "127.0.0.1 localhost\n127.0.0.1 " + rootProxyName + " " + rootServiceName + "\n",
		"etc/nsswitch.conf": "hosts: files dns\n",
		"etc/resolv.conf":   "nameserver 127.0.0.1\n",
	}
	for name, text := range files {
		if err := os.MkdirAll(filepath.Join(root, filepath.Dir(name)), 0o755); err != nil {
			t.Fatal(err)
		}
		if err := os.WriteFile(filepath.Join(root, name), []byte(text), 0o644); err != nil {
			t.Fatal(err)
		}
	}
	if caPath != "" {
		copyFile(t, g.Service.CAFile, filepath.Join(root, caPath), 0o644)
	}
	r := g.Runner
	if r.Emulator != "" {
		// A static emulator (qemu-aarch64-static) runs inside the root as the binary does.
		copyFile(t, r.Emulator, filepath.Join(root, "emulator"), 0o755)
		r.Emulator = "/emulator"
	}
	r.Binary = "/kx"
	r.Chroot = root
	r.Dir = "/"
	r.Env = map[string]string{"PATH": "/", "HOME": "/"}
	return g, root
}

func TestMinimalRootSettingList(t *testing.T) {
	binary := staticBinary(t)
	for _, ca := range []string{
		"/etc/ssl/certs/ca-certificates.crt",
		"/etc/pki/tls/certs/ca-bundle.crt",
		"/etc/ssl/ca-bundle.pem",
		"/etc/ssl/cert.pem",
	} {
		t.Run("default service through a named proxy, CA at "+ca, func(t *testing.T) {
			g, _ := minimalRoot(t, binary, ca)
			p := StartProxy(t, g.Service)
			g.Runner.Env["HTTPS_PROXY"] = strings.Replace(p.URL, "127.0.0.1", rootProxyName, 1)
			g.Service.Handle("GET", "/v2/setting", Answer{Body: `[{"rate":10}]`})
			g.Kx("setting", "list").Expect(t, Lines("[", "  {", `    "rate": 10`, "  }", "]"), "", 0)
			if want := []string{ProductionUKHost + ":443"}; !sameStrings(p.Targets(), want) {
				t.Errorf("proxy targets: got %q, want %q", p.Targets(), want)
			}
			if reqs := g.Service.Requests(); len(reqs) != 1 || reqs[0].ServerName != ProductionUKHost {
				t.Errorf("requests: %+v", reqs)
			}
		})
	}
	t.Run("service named by host name, no proxy", func(t *testing.T) {
		g, _ := minimalRoot(t, binary, "/etc/ssl/certs/ca-certificates.crt")
		g.Runner.Env["KX_SERVICE_URL"] = "https://" + strings.Replace(g.Service.Addr, "127.0.0.1", rootServiceName, 1)
		g.Service.Handle("GET", "/v2/setting", Answer{Body: "[]"})
		g.Kx("setting", "list").Expect(t, "[]\n", "", 0)
		if reqs := g.Service.Requests(); len(reqs) != 1 || reqs[0].ServerName != rootServiceName {
			t.Errorf("requests: %+v", reqs)
		}
	})
}

// Without any certificate in the usual places nothing is sent: not even the tunnel.
func TestMinimalRootWithoutCertificates(t *testing.T) {
	binary := staticBinary(t)
	g, _ := minimalRoot(t, binary, "")
	p := StartProxy(t, g.Service)
	g.Runner.Env["HTTPS_PROXY"] = strings.Replace(p.URL, "127.0.0.1", rootProxyName, 1)
	g.Service.Handle("GET", "/v2/setting", Answer{Body: "[]"})
	g.Kx("setting", "list").Expect(t, Lines("FAILED",
		"no CA certificates found in the system's usual places; set SSL_CERT_FILE to a CA bundle "+
			"or SSL_CERT_DIR to a directory of hashed certificates"), "", 1)
	if len(p.Requests()) != 0 || len(g.Service.Requests()) != 0 {
		t.Errorf("something was sent: proxy %+v, service %d requests", p.Requests(), len(g.Service.Requests()))
	}
}
