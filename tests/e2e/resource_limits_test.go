// The binary under resource limits (ulimit -n, ulimit -v): whatever it cannot do for want of
// descriptors or memory, it says so, never something that sends the user elsewhere ("error
// setting certificate file", "Couldn't connect to server", "Insufficient randomness", "a
// header line larger than 100 KiB").
package e2e

import (
	"debug/elf"
	"os"
	"strconv"
	"strings"
	"testing"
)

// skipUnlessPlainBinary skips a test of resource limits on a binary built with the address
// sanitizer (it maps terabytes of shadow memory and keeps descriptors of its own), under an
// emulator (which spends both itself) and on Windows (no ulimit).
func skipUnlessPlainBinary(t *testing.T) {
	t.Helper()
	SkipOnWindows(t, "no ulimit")
	if os.Getenv("KX_EMULATOR") != "" {
		t.Skip("under an emulator (KX_EMULATOR) the limits bound the emulator's own descriptors and address space, " +
			"not kx's (runs natively: scripts/test-platform linux64)")
	}
	if withAddressSanitizer(t) {
		t.Skip("the binary is built with AddressSanitizer, which does not run under these limits; " +
			"scripts/test-platform linux64 runs this on the release binary")
	}
}

// withAddressSanitizer tells whether the binary under test is built with AddressSanitizer.
func withAddressSanitizer(t *testing.T) bool {
	t.Helper()
	f, err := elf.Open(Binary(t))
	if err != nil {
		t.Fatalf("%v", err)
	}
	defer f.Close()
	symbols, _ := f.Symbols()
	dynamic, _ := f.DynamicSymbols()
	for _, s := range append(symbols, dynamic...) {
		if s.Name == "__asan_init" {
			return true
		}
	}
	return false
}

// runLimited runs kx words... under `limit` (a shell ulimit command). The shell waits for the
// binary, so that a death by signal before kx could speak (in the C library's start-up under
// a tiny memory limit) comes back as a status above 128 instead of ending the test.
func runLimited(g *Rig, limit string, words ...string) Result {
	g.Runner.t.Helper()
	return runLimitedArgs(g, limit, append([]string{g.Host.PortArg(), "kx"}, words...)...)
}

// runLimitedArgs is runLimited with kx's whole argument list: a start without the host too.
func runLimitedArgs(g *Rig, limit string, args ...string) Result {
	g.Runner.t.Helper()
	r := *g.Runner
	r.Binary = "/bin/sh"
	g.Host.barrier()
	script := limit + `; "$0" "$@"`
	return r.Exec(append([]string{"-c", script, Binary(g.Runner.t)}, args...)...)
}

// checkLimited accepts the answer, a failure that names `cause` (after "FAILED", or alone when
// the host connection could not be made), or an end before kx printed anything (the dynamic
// loader or the C library's start-up failing: status 126 and above). An exception that ended
// the process from kx's own code ("terminate called after throwing ...") is no such end.
func checkLimited(t *testing.T, what string, res Result, want, cause string) {
	t.Helper()
	uncaught := strings.Contains(res.Stderr, "terminate called") || strings.Contains(res.Stderr, "bad_alloc")
	switch {
	case res.Status == 0 && res.Stdout == want:
	case res.Status == 1 && strings.Contains(strings.ToLower(res.Stdout), cause):
	case res.Status >= 126 && res.Stdout == "" && !uncaught:
	default:
		t.Errorf("%s: status %d, stdout %q, stderr %q; want %q or a failure that says %q",
			what, res.Status, res.Stdout, res.Stderr, want, cause)
	}
}

func TestLimitsOpenFiles(t *testing.T) {
	skipUnlessPlainBinary(t)
	g := NewRig(t)
	g.Service.Handle("GET", "/v2/setting", Answer{Body: "[]"})
	said := false
	for n := 3; n <= 12; n++ {
		res := runLimited(g, "ulimit -n "+strconv.Itoa(n), "setting", "list")
		checkLimited(t, "ulimit -n "+strconv.Itoa(n), res, "[]\n", "too many open files")
		said = said || strings.Contains(res.Stdout, "too many open files")
	}
	if !said {
		t.Errorf("no descriptor limit from 3 to 12 made kx say too many open files")
	}
}

// Each command under address-space limits from where it works down 2,000 KiB: an answer, a
// failure about memory or an end before kx could speak, nothing else (a valid profile
// reported as missing its fields, an exception that nothing caught).
func TestLimitsMemory(t *testing.T) {
	skipUnlessPlainBinary(t)
	g := NewRig(t)
	g.Service.Handle("GET", "/v2/setting", Answer{Body: "[]"})
	g.Service.Handle("GET", "/v2/access", Answer{Body: `{"data":[]}`})
	g.Runner.WriteFile("p.yaml", []byte(validProfileYAML))
	const emptyTable = "+----+------+--------------+--------------+------------+\n" +
		"| Id | Name | Request_host | Upstream_url | Created_at |\n" +
		"+----+------+--------------+--------------+------------+\n" +
		"+----+------+--------------+--------------+------------+\n"
	cases := []struct {
		name string
		args []string
		want string
	}{
		{"setting list", []string{g.Host.PortArg(), "kx", "setting", "list"}, "[]\n"},
		{"profile list", []string{g.Host.PortArg(), "kx", "profile", "list"}, emptyTable},
		{"profile validate without the host", []string{"profile", "validate", "-f", "p.yaml"},
			"OK\nValidation passed to: p.json\n"},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			// The least address space (in KiB, 500 apart) in which the command works: about 8,500
			// for the static release binary, about 23,000 for a dynamically linked one.
			works := 0
			for kib := 4000; kib <= 128000; kib += 500 {
				if res := runLimitedArgs(g, "ulimit -v "+strconv.Itoa(kib), c.args...); res.Status == 0 {
					works = kib
					break
				}
			}
			if works == 0 {
				t.Fatal("the command failed under every limit up to 128,000 KiB")
			}
			// Below it, every limit that lets kx speak gets a message about memory.
			said := false
			for kib := works - 2000; kib < works; kib += 16 {
				res := runLimitedArgs(g, "ulimit -v "+strconv.Itoa(kib), c.args...)
				checkLimited(t, "ulimit -v "+strconv.Itoa(kib), res, c.want, "memory")
				said = said || res.Status == 1
			}
			if !said {
				t.Errorf("no memory limit below %d KiB made kx report a failure", works)
			}
		})
	}
}
