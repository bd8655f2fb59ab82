// The cost of `cf kx setting list` under the real cf, beside a Go plug-in doing the same calls
// (bench/cfplugins/kxgo) and a plug-in that does nothing (the floor), in alternating rounds,
// with the system's trust and with a file of one certificate. Run by bench/cf_speed.sh; not a
// test: it measures and prints, and asserts nothing about time.
package cfspeed

import (
	"fmt"
	"os"
	"os/exec"
	"path/filepath"
	"sort"
	"strconv"
	"strings"
	"syscall"
	"testing"
	"time"

	e2e "kxe2e"
	realhost "kxrealhost"
)

func TestCfSpeed(t *testing.T) {
	plugins := os.Getenv("KX_BENCH_CF_PLUGINS") // folder of the built kxgo and nothing
	if plugins == "" {
		t.Skip("KX_BENCH_CF_PLUGINS is not set: only bench/cf_speed.sh runs this")
	}
	rounds, err := strconv.Atoi(os.Getenv("KX_BENCH_ROUNDS"))
	if err != nil || rounds < 1 {
		t.Fatalf("KX_BENCH_ROUNDS: %q", os.Getenv("KX_BENCH_ROUNDS"))
	}
	g := realhost.NewRig(t)
	g.CF.Timeout = time.Minute
	g.LogIn(t)
	g.Install(t, e2e.Binary(t))
	g.Install(t, filepath.Join(plugins, "kxgo"))
	g.Install(t, filepath.Join(plugins, "nothing"))
	// One write per answer (net/http sends head and body together when the handler does not
	// flush, and Go's sockets have TCP_NODELAY): an answer in two writes would hold a client
	// back by the peer's delayed ACK, and not every client alike.
	body := `[{"space":"` + realhost.SpaceGuid + `","limits":{"rate":10},"tags":["a","b"]}]`
	g.Service.Handle("GET", "/v2/setting", e2e.Answer{Body: body})

	systemCerts := trustTheServiceSystemWide(t, g.Service.CAPEM)
	trusts := []struct {
		name string
		set  func()
	}{
		{fmt.Sprintf("the system's trust (/etc/ssl/certs: %d certificates, the service's CA among them)", systemCerts),
			func() { delete(g.CF.Env, "SSL_CERT_FILE"); delete(g.CF.Env, "SSL_CERT_DIR") }},
		// The same bundle named by the variable: where the system's own search differs.
		{"SSL_CERT_FILE naming that bundle",
			func() {
				g.CF.Env["SSL_CERT_FILE"] = "/etc/ssl/certs/ca-certificates.crt"
				delete(g.CF.Env, "SSL_CERT_DIR")
			}},
		{"SSL_CERT_FILE with one certificate (the service's CA)",
			func() { g.CF.Env["SSL_CERT_FILE"] = g.Service.CAFile; delete(g.CF.Env, "SSL_CERT_DIR") }},
	}
	commands := []string{"nothing", "kx", "kxgo"}
	for _, trust := range trusts {
		trust.set()
		for _, command := range commands { // warm the caches; and each must work
			res := g.Cf(command, "setting", "list")
			if res.Status != 0 {
				t.Fatalf("cf %s setting list: status %d\n%s%s", command, res.Status, res.Stdout, res.Stderr)
			}
		}
		times := map[string][]time.Duration{}
		for round := 0; round < rounds; round++ {
			for i := range commands { // each round in another order
				command := commands[(i+round)%len(commands)]
				res := g.Cf(command, "setting", "list")
				if res.Status != 0 {
					t.Fatalf("cf %s setting list: status %d\n%s%s", command, res.Status, res.Stdout, res.Stderr)
				}
				times[command] = append(times[command], res.Elapsed)
			}
		}
		report(trust.name, rounds, times)
	}
}

// trustTheServiceSystemWide puts a copy of /etc/ssl/certs, with the service's CA added to the
// bundle and to the hashed folder, in place of /etc/ssl/certs for this process and its
// children: bench/cf_speed.sh runs the benchmark in a mount namespace of its own (unshare
// -m), so nothing outside sees it. kx and Go then find their roots as on a user's machine.
// Returns the number of certificates in the bundle.
func trustTheServiceSystemWide(t *testing.T, caPEM []byte) int {
	t.Helper()
	if os.Getenv("KX_BENCH_OWN_MOUNTS") != "1" {
		t.Fatal("KX_BENCH_OWN_MOUNTS is not 1: run through bench/cf_speed.sh, which gives the benchmark a mount namespace of its own")
	}
	copyDir := filepath.Join(t.TempDir(), "certs")
	if out, err := exec.Command("cp", "-a", "/etc/ssl/certs", copyDir).CombinedOutput(); err != nil {
		t.Fatalf("cp: %v: %s", err, out)
	}
	bundle := filepath.Join(copyDir, "ca-certificates.crt")
	old, err := os.ReadFile(bundle)
	if err != nil {
		t.Fatalf("the system has no CA bundle: %v", err)
	}
	if err := os.WriteFile(bundle, append(old, caPEM...), 0o644); err != nil {
		t.Fatal(err)
	}
	if err := os.WriteFile(filepath.Join(copyDir, "kx-bench-ca.pem"), caPEM, 0o644); err != nil {
		t.Fatal(err)
	}
	hash, err := exec.Command("openssl", "x509", "-hash", "-noout", "-in", filepath.Join(copyDir, "kx-bench-ca.pem")).Output()
	if err != nil {
		t.Fatalf("openssl x509 -hash: %v", err)
	}
	link := filepath.Join(copyDir, strings.TrimSpace(string(hash))+".0")
	for n := 1; ; n++ { // a hash the system's roots already use takes the next number
		if _, err := os.Lstat(link); err != nil {
			break
		}
		link = filepath.Join(copyDir, fmt.Sprintf("%s.%d", strings.TrimSpace(string(hash)), n))
	}
	if err := os.Symlink("kx-bench-ca.pem", link); err != nil {
		t.Fatal(err)
	}
	if err := syscall.Mount(copyDir, "/etc/ssl/certs", "", syscall.MS_BIND, ""); err != nil {
		t.Fatalf("bind mount over /etc/ssl/certs: %v", err)
	}
	t.Cleanup(func() { syscall.Unmount("/etc/ssl/certs", 0) })
	return strings.Count(string(old)+string(caPEM), "-----BEGIN CERTIFICATE-----")
}

func median(d []time.Duration) time.Duration {
	s := append([]time.Duration(nil), d...)
	sort.Slice(s, func(i, j int) bool { return s[i] < s[j] })
	if len(s)%2 == 1 {
		return s[len(s)/2]
	}
	return (s[len(s)/2-1] + s[len(s)/2]) / 2
}

// aboveFloor is the median, over the rounds, of a command's time less the floor's time of
// the same round: slow drift of a busy machine cancels out.
func aboveFloor(times map[string][]time.Duration, command string) time.Duration {
	var d []time.Duration
	for i := range times[command] {
		d = append(d, times[command][i]-times["nothing"][i])
	}
	return median(d)
}

func ms(d time.Duration) string { return fmt.Sprintf("%6.1f ms", float64(d)/float64(time.Millisecond)) }

func report(trust string, rounds int, times map[string][]time.Duration) {
	kx, goShare := aboveFloor(times, "kx"), aboveFloor(times, "kxgo")
	fmt.Printf("\n%s, %d alternating rounds (medians):\n", trust, rounds)
	fmt.Printf("  cf nothing (the floor)     %s\n", ms(median(times["nothing"])))
	fmt.Printf("  cf kx setting list         %s   above the floor %s\n", ms(median(times["kx"])), ms(kx))
	fmt.Printf("  cf kxgo setting list (Go)  %s   above the floor %s\n", ms(median(times["kxgo"])), ms(goShare))
	if goShare > 0 {
		fmt.Printf("  kx / Go above the floor: %.2f (goal: at most 0.35, and kx at most 10 ms)\n", float64(kx)/float64(goShare))
	} else {
		fmt.Printf("  kx / Go above the floor: - (the Go plug-in is not above the floor)\n")
	}
}
