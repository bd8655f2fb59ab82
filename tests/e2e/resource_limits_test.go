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
			"not kx's (runs natively: scripts/test-release)")
	}
	f, err := elf.Open(Binary(t))
	if err != nil {
		t.Fatalf("%v", err)
	}
	defer f.Close()
	symbols, _ := f.Symbols()
	dynamic, _ := f.DynamicSymbols()
	for _, s := range append(symbols, dynamic...) {
		if s.Name == "__asan_init" {
			t.Skip("the binary is built with AddressSanitizer, which does not run under these limits; " +
				"scripts/test-release runs this on the release binary")
		}
	}
}

// runLimited runs kx words... under `limit` (a shell ulimit command). The shell waits for the
// binary, so that a death by signal before kx could speak (in the C library's start-up under
// a tiny memory limit) comes back as a status above 128 instead of ending the test.
func runLimited(g *Rig, limit string, words ...string) Result {
	g.Runner.t.Helper()
	r := *g.Runner
	r.Binary = "/bin/sh"
	g.Host.barrier()
	script := limit + `; "$0" "$@"`
	return r.Exec(append([]string{"-c", script, Binary(g.Runner.t), g.Host.PortArg(), "kx"}, words...)...)
}

// checkLimited accepts the answer, a failure that names `cause` (after "FAILED", or alone when
// the host connection could not be made), or an end before kx printed anything (the dynamic
// loader or the C library's start-up failing: status 126 and above).
func checkLimited(t *testing.T, what string, res Result, want, cause string) {
	t.Helper()
	switch {
	case res.Status == 0 && res.Stdout == want:
	case res.Status == 1 && strings.Contains(strings.ToLower(res.Stdout), cause):
	case res.Status >= 126 && res.Stdout == "":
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

func TestLimitsMemory(t *testing.T) {
	skipUnlessPlainBinary(t)
	g := NewRig(t)
	g.Service.Handle("GET", "/v2/setting", Answer{Body: "[]"})
	// The least address space (in KiB, 500 apart) in which the command works: about 8,500 for
	// the static release binary, about 23,000 for a dynamically linked one.
	works := 0
	for kib := 4000; kib <= 128000; kib += 500 {
		if res := runLimited(g, "ulimit -v "+strconv.Itoa(kib), "setting", "list"); res.Status == 0 {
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
		res := runLimited(g, "ulimit -v "+strconv.Itoa(kib), "setting", "list")
		checkLimited(t, "ulimit -v "+strconv.Itoa(kib), res, "[]\n", "memory")
		said = said || res.Status == 1
	}
	if !said {
		t.Errorf("no memory limit below %d KiB made kx report a failure", works)
	}
}
