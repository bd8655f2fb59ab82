// A signal while profile validate writes the JSON file: the temporary file beside it is
// removed, the old JSON file stays as it was, and the process ends by the signal.
package e2e

import (
	"errors"
	"fmt"
	"os"
	"os/exec"
	"path/filepath"
	"strings"
	"syscall"
	"testing"
	"time"
)

// largeProfile is a valid YAML profile with n endpoints.
func largeProfile(n int) []byte {
	var b strings.Builder
	b.WriteString("service_name: orders\nspace_name: dev\norg_name: acme\n" +
		"service_provider_project_id: 0f8fad5b-d9cb-469f-a165-70867728950e\n" +
		"deploy_target: dev\ndeploy_region: eu-1\nendpoints:\n")
	for i := 0; i < n; i++ {
		fmt.Fprintf(&b, "  - public_dns: orders-api-%d\n    target_urls: [{url: 'https://backend.local/v%d'}, {url: 'https://backup.local/v%d'}]\n"+
			"    exempt_uri: [/health, /ready, /metrics]\n    request_transformer: {header_to_add: [X-A, X-B]}\n", i, i, i)
	}
	return []byte(b.String())
}

func tempFiles(t *testing.T, dir string) []string {
	t.Helper()
	entries, err := os.ReadDir(dir)
	if err != nil {
		t.Fatal(err)
	}
	var names []string
	for _, e := range entries {
		if strings.HasPrefix(e.Name(), ".profile.json.tmp-") {
			names = append(names, e.Name())
		}
	}
	return names
}

// signalDuringWrite runs validate on a profile of n endpoints and sends sig as soon as the
// temporary file shows. It reports whether the signal came while the old JSON file was still
// in place (false: the run was too quick to catch, try a larger profile).
func signalDuringWrite(t *testing.T, sig syscall.Signal, n int) bool {
	g := NewRig(t)
	g.Runner.WriteFile("profile.yaml", largeProfile(n))
	const old = "the JSON of an earlier run"
	g.Runner.WriteFile("profile.json", []byte(old))
	g.Host.barrier()

	args := []string{Binary(t), g.Host.PortArg(), "kx", "profile", "validate", "-f", "profile.yaml"}
	if g.Runner.Emulator != "" {
		args = append([]string{g.Runner.Emulator}, args...)
	}
	cmd := exec.Command(args[0], args[1:]...)
	cmd.Dir = g.Runner.Dir
	cmd.Env = g.Runner.environ()
	if err := cmd.Start(); err != nil {
		t.Fatal(err)
	}
	done := make(chan error, 1)
	go func() { done <- cmd.Wait() }()
	deadline := time.After(2 * DefaultTimeout)
	var err error
	signalled := false
wait:
	for {
		select {
		case err = <-done:
			break wait
		case <-deadline:
			cmd.Process.Kill()
			<-done
			t.Fatalf("validate of %d endpoints did not finish", n)
		default:
		}
		if !signalled && len(tempFiles(t, g.Runner.Dir)) > 0 {
			cmd.Process.Signal(sig)
			signalled = true
			continue
		}
		time.Sleep(200 * time.Microsecond)
	}
	if !signalled {
		return false // finished before the temporary file was seen
	}
	if left := tempFiles(t, g.Runner.Dir); len(left) != 0 {
		t.Errorf("%v left %q", sig, left)
	}
	var exitErr *exec.ExitError
	if !errors.As(err, &exitErr) {
		t.Fatalf("%v: the run ended with %v, want death by the signal", sig, err)
	}
	if ws := exitErr.Sys().(syscall.WaitStatus); !ws.Signaled() || ws.Signal() != sig {
		t.Errorf("%v: wait status %v, want ended by the signal", sig, ws)
	}
	json := readFile(t, filepath.Join(g.Runner.Dir, "profile.json"))
	if json == old {
		return true
	}
	// The signal came after the rename: then the new file must be whole.
	if !strings.HasPrefix(json, "{") || !strings.HasSuffix(json, "}") {
		t.Errorf("profile.json is neither the old file nor a whole new one (%d bytes)", len(json))
	}
	return false
}

func TestValidateSignalDuringWriteRemovesTemporaryFile(t *testing.T) {
	SkipOnWindows(t, "POSIX signals (SIGINT, SIGTERM, SIGHUP from outside)")
	for _, sig := range []syscall.Signal{syscall.SIGINT, syscall.SIGTERM, syscall.SIGHUP} {
		t.Run(sig.String(), func(t *testing.T) {
			for n := 20000; ; n *= 2 {
				if signalDuringWrite(t, sig, n) {
					return
				}
				if t.Failed() || n >= 320000 {
					t.Fatalf("could not catch the write step with up to %d endpoints", n)
				}
			}
		})
	}
}
