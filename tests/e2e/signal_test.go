// A signal while profile validate writes the JSON file: the temporary file beside it is
// removed, the old JSON file stays as it was (or the new one is whole), and the process ends
// by the signal. The same holds for every signal whose default action ends the process, and
// where the old file has another hard link (rewritten in place) or an extended attribute
// (written beside, taking the attribute).
package e2e

import (
	"encoding/json"
	"errors"
	"fmt"
	"os"
	"os/exec"
	"os/signal"
	"path/filepath"
	"strings"
	"sync"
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

// tempFiles lists the temporary files kx leaves in dir (.kx-XXXXXX).
func tempFiles(t *testing.T, dir string) []string {
	t.Helper()
	entries, err := os.ReadDir(dir)
	if err != nil {
		t.Fatal(err)
	}
	var names []string
	for _, e := range entries {
		if strings.HasPrefix(e.Name(), ".kx-") {
			names = append(names, e.Name())
		}
	}
	return names
}

// How the old profile.json is held: alone, with a second hard link (shared.json), or with an
// extended attribute.
type oldJSON int

const (
	plainJSON oldJSON = iota
	hardLinkedJSON
	attributedJSON
)

func (k oldJSON) String() string {
	return [...]string{"plain", "hard link", "extended attribute"}[k]
}

const oldJSONText = "the JSON of an earlier run"

// putOldJSON writes profile.json of that kind into dir; false when the file system there
// takes no user attributes.
func putOldJSON(t *testing.T, dir string, kind oldJSON) bool {
	t.Helper()
	path := filepath.Join(dir, "profile.json")
	if err := os.WriteFile(path, []byte(oldJSONText), 0o644); err != nil {
		t.Fatal(err)
	}
	switch kind {
	case hardLinkedJSON:
		if err := os.Link(path, filepath.Join(dir, "shared.json")); err != nil {
			t.Fatal(err)
		}
	case attributedJSON:
		if err := syscall.Setxattr(path, "user.origin", []byte("kept"), 0); err != nil {
			return false
		}
	}
	return true
}

// expectOldOrWholeJSON checks that profile.json (and its other link) holds the old text or a
// whole JSON document, that its attribute stayed, and that no temporary file is left. It
// reports whether the old text is there.
func expectOldOrWholeJSON(t *testing.T, dir string, kind oldJSON) bool {
	t.Helper()
	if left := tempFiles(t, dir); len(left) != 0 {
		t.Errorf("%v: left %q", kind, left)
	}
	path := filepath.Join(dir, "profile.json")
	text := readFile(t, path)
	if text != oldJSONText && !json.Valid([]byte(text)) {
		t.Errorf("%v: profile.json is neither the old file nor a whole new one (%d bytes)", kind, len(text))
	}
	switch kind {
	case hardLinkedJSON:
		if !os.SameFile(lstatOf(t, path), lstatOf(t, filepath.Join(dir, "shared.json"))) {
			t.Errorf("profile.json is no longer the same file as shared.json")
		}
	case attributedJSON:
		value := make([]byte, 16)
		n, err := syscall.Getxattr(path, "user.origin", value)
		if err != nil || string(value[:n]) != "kept" {
			t.Errorf("the attribute of profile.json is lost (%v)", err)
		}
	}
	return text == oldJSONText
}

// signalDuringWrite runs validate on a profile of n endpoints and sends sig as soon as the
// write shows (a temporary file beside, or profile.json changing). It reports whether the
// signal ended the run (false: the run was too quick to catch, try a larger profile).
// Started directly, validate runs without the host's port.
func signalDuringWrite(t *testing.T, sig syscall.Signal, n int, kind oldJSON, direct bool) bool {
	g := NewRig(t)
	g.Runner.WriteFile("profile.yaml", largeProfile(n))
	if !putOldJSON(t, g.Runner.Dir, kind) {
		t.Skip("no user attributes on this file system")
	}
	path := filepath.Join(g.Runner.Dir, "profile.json")
	before := lstatOf(t, path)
	changed := func() bool {
		now, err := os.Lstat(path)
		return err != nil || now.Size() != before.Size() || !now.ModTime().Equal(before.ModTime()) ||
			!os.SameFile(now, before)
	}
	g.Host.barrier()

	args := []string{g.Host.PortArg(), "kx", "profile", "validate", "-f", "profile.yaml"}
	if direct {
		args = args[2:]
	}
	args = append([]string{Binary(t)}, args...)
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
		if !signalled && (len(tempFiles(t, g.Runner.Dir)) > 0 || changed()) {
			cmd.Process.Signal(sig)
			signalled = true
			continue
		}
		time.Sleep(200 * time.Microsecond)
	}
	expectOldOrWholeJSON(t, g.Runner.Dir, kind)
	var exitErr *exec.ExitError
	if !signalled || err == nil {
		return false // finished before the signal came
	}
	if !errors.As(err, &exitErr) {
		t.Fatalf("%v: the run ended with %v, want death by the signal", sig, err)
	}
	if ws := exitErr.Sys().(syscall.WaitStatus); !ws.Signaled() || ws.Signal() != sig {
		t.Errorf("%v: wait status %v, want ended by the signal", sig, ws)
	}
	return true
}

func TestValidateSignalDuringWriteRemovesTemporaryFile(t *testing.T) {
	SkipOnWindows(t, "POSIX signals (SIGINT, SIGTERM, SIGHUP from outside)")
	for _, start := range validateStarts {
		for _, sig := range []syscall.Signal{syscall.SIGINT, syscall.SIGTERM, syscall.SIGHUP} {
			t.Run(start.name+" "+sig.String(), func(t *testing.T) { catchWrite(t, sig, plainJSON, start.direct) })
		}
	}
}

// The other signals that end a process by default, while profile.json is written beside or
// rewritten in place (hard-linked). SIGPIPE is left out: kx ignores it.
func TestValidateAnyEndingSignalDuringWriteLeavesAWholeFile(t *testing.T) {
	SkipOnWindows(t, "POSIX signals")
	for _, kind := range []oldJSON{plainJSON, hardLinkedJSON} {
		for _, sig := range otherEndingSignals {
			t.Run(kind.String()+" "+sig.String(), func(t *testing.T) { catchWrite(t, sig, kind, false) })
		}
	}
}

var otherEndingSignals = []syscall.Signal{syscall.SIGQUIT, syscall.SIGUSR1, syscall.SIGUSR2, syscall.SIGALRM,
	syscall.SIGXCPU, syscall.SIGVTALRM, syscall.SIGPROF}

// SIGTERM while a hard-linked profile.json is rewritten in place, or an attributed one is
// replaced.
func TestValidateSignalDuringWriteKeepsLinksAndAttributes(t *testing.T) {
	SkipOnWindows(t, "POSIX signals, hard links and extended attributes")
	for _, kind := range []oldJSON{hardLinkedJSON, attributedJSON} {
		t.Run(kind.String(), func(t *testing.T) { catchWrite(t, syscall.SIGTERM, kind, false) })
	}
}

// Started under nohup (or as a background job), the suite would hand these signals on
// ignored, and kx rightly leaves an ignored signal so. With a handler set here (for the rest
// of the run: Go sets an ignored signal back to ignored when its last handler goes), the
// programs the suite starts get the default action, as they do from a terminal. No core
// files either: SIGQUIT and others dump one by default.
var defaultSignals sync.Once

func childrenStartWithDefaultSignals() {
	defaultSignals.Do(func() {
		for _, sig := range append([]syscall.Signal{syscall.SIGINT, syscall.SIGTERM, syscall.SIGHUP}, otherEndingSignals...) {
			if signal.Ignored(sig) {
				signal.Notify(make(chan os.Signal, 1), sig)
			}
		}
		var core syscall.Rlimit
		if syscall.Getrlimit(syscall.RLIMIT_CORE, &core) == nil {
			core.Cur = 0
			syscall.Setrlimit(syscall.RLIMIT_CORE, &core)
		}
	})
}

// catchWrite repeats the run with larger profiles until the signal comes during the write.
func catchWrite(t *testing.T, sig syscall.Signal, kind oldJSON, direct bool) {
	childrenStartWithDefaultSignals()
	for n := 20000; ; n *= 2 {
		if signalDuringWrite(t, sig, n, kind, direct) {
			return
		}
		if t.Failed() || n >= 320000 {
			t.Fatalf("could not catch the write step with up to %d endpoints", n)
		}
	}
}
