// The runner: starts the built binary as the cf host does (PORT first, then the host's words),
// with an environment the test controls, a time-out, and stdout optionally on a terminal.
// Rig bundles a fake host, a service and a runner for the common case.
package e2e

import (
	"bytes"
	"errors"
	"io"
	"os"
	"os/exec"
	"path/filepath"
	"runtime"
	"sort"
	"strings"
	"syscall"
	"testing"
	"time"
)

// DefaultTimeout ends a run that has not finished; the run then fails the test.
const DefaultTimeout = 20 * time.Second

// OnWindows tells whether the binary under test is a Windows one (KX_TARGET_OS=windows), run
// under Wine through the wrapper that KX_BINARY names; the fake host, service and proxy still
// run here, on loopback.
func OnWindows() bool { return os.Getenv("KX_TARGET_OS") == "windows" }

// SkipOnWindows skips a test of behaviour that only POSIX systems have, saying which.
func SkipOnWindows(t *testing.T, why string) {
	t.Helper()
	if OnWindows() {
		t.Skip("Windows: " + why)
	}
}

// Binary returns the kx binary from KX_BINARY (default ../../build/kx), or skips the test.
func Binary(t *testing.T) string {
	t.Helper()
	return toolPath(t, "KX_BINARY", "../../build/kx")
}

// Hostprobe returns the host-call probe from KX_HOSTPROBE (default
// ../../build/tests/kx_hostprobe), or skips the test.
func Hostprobe(t *testing.T) string {
	t.Helper()
	return toolPath(t, "KX_HOSTPROBE", "../../build/tests/kx_hostprobe")
}

func toolPath(t *testing.T, variable, fallback string) string {
	t.Helper()
	path := os.Getenv(variable)
	if path == "" {
		path = fallback
	}
	abs, err := filepath.Abs(path)
	if err == nil {
		if info, statErr := os.Stat(abs); statErr == nil && !info.IsDir() {
			return abs
		}
	}
	t.Skipf("%s: no executable at %q; build it and set %s", variable, path, variable)
	return ""
}

// Result is the outcome of one run.
type Result struct {
	Stdout  string
	Stderr  string
	Status  int // exit status
	Elapsed time.Duration
	PeakRSS int64 // the child's peak resident memory in bytes (0 where the system does not tell)
}

// Expect fails the test unless stdout, stderr and the status are exactly these.
func (r Result) Expect(t *testing.T, stdout, stderr string, status int) {
	t.Helper()
	if r.Stdout != stdout {
		t.Errorf("stdout:\n got  %q\n want %q", r.Stdout, stdout)
	}
	if r.Stderr != stderr {
		t.Errorf("stderr:\n got  %q\n want %q", r.Stderr, stderr)
	}
	if r.Status != status {
		t.Errorf("exit status: got %d, want %d (stdout %q, stderr %q)", r.Status, status, r.Stdout, r.Stderr)
	}
}

// Lines joins lines, each followed by a line feed: what the plug-in prints for them.
func Lines(lines ...string) string {
	if len(lines) == 0 {
		return ""
	}
	return strings.Join(lines, "\n") + "\n"
}

// Runner runs the binary. Change its fields before a run; each test should have its own.
type Runner struct {
	Binary  string            // empty: the kx binary (see Binary)
	Host    *Host             // supplies the port; nil means no port argument is added
	Env     map[string]string // the child's whole environment
	Dir     string            // working directory
	Timeout time.Duration
	TTY     bool // stdout on a pseudo-terminal
	Stdin   string
	// Credential, when set, runs the binary as that user (the suite runs as root, who may
	// write any file).
	Credential *syscall.Credential
	// Chroot, when set, runs the binary with this directory as its root (as root only);
	// Binary and Dir are then paths inside it.
	Chroot string
	// Emulator, when set, is the program that runs the binary (Emulator BINARY ARGS...): a
	// user-mode emulator such as qemu-aarch64-static for a binary of another architecture.
	// NewRunner takes it from KX_EMULATOR; under Chroot it too is a path inside the root.
	Emulator string

	otherUserBinary string // the copy of otherUserSource made for Credential
	otherUserSource string
	t               *testing.T
}

// NewRunner returns a runner for the kx binary with a clean environment: PATH, HOME (an
// empty temporary folder), the sanitizer options of the test's own environment, and, when
// s is not nil, SSL_CERT_FILE (the test CA) and KX_SERVICE_URL (the service). The working
// directory is a fresh temporary folder.
func NewRunner(t *testing.T, h *Host, s *Service) *Runner {
	t.Helper()
	env := map[string]string{"PATH": os.Getenv("PATH"), "HOME": t.TempDir()}
	for _, name := range []string{"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"} {
		if v, ok := os.LookupEnv(name); ok {
			env[name] = v
		}
	}
	if s != nil {
		env["SSL_CERT_FILE"] = s.CAFile
		env["KX_SERVICE_URL"] = s.URL
	}
	return &Runner{Host: h, Env: env, Dir: t.TempDir(), Timeout: DefaultTimeout, Emulator: os.Getenv("KX_EMULATOR"), t: t}
}

// Kx runs PORT kx words...: a command as the user typed cf kx words...
func (r *Runner) Kx(words ...string) Result {
	r.t.Helper()
	return r.Run(append([]string{"kx"}, words...)...)
}

// Run runs PORT words... (for example Run("SendMetadata") or Run("CLI-MESSAGE-UNINSTALL")).
func (r *Runner) Run(words ...string) Result {
	r.t.Helper()
	if r.Host == nil {
		r.t.Fatalf("runner: no host to take the port from")
	}
	r.Host.barrier()
	return r.Exec(append([]string{r.Host.PortArg()}, words...)...)
}

// Exec runs the binary with exactly these arguments (no port added).
func (r *Runner) Exec(args ...string) Result {
	r.t.Helper()
	if r.Binary == "" {
		r.Binary = Binary(r.t)
	}
	switch {
	case !OnWindows():
	case r.TTY:
		r.t.Skip("Windows: stdout on a POSIX pseudo-terminal")
	case r.Credential != nil:
		r.t.Skip("Windows: running as another POSIX user")
	case r.Chroot != "":
		r.t.Skip("Windows: a chroot")
	}
	binary := r.Binary
	if r.Credential != nil && r.Chroot == "" {
		if r.otherUserSource != r.Binary {
			r.otherUserBinary, r.otherUserSource = r.binaryForOtherUser(), r.Binary
		}
		binary = r.otherUserBinary
	}
	cmd := exec.Command(binary, args...)
	if r.Emulator != "" {
		cmd = exec.Command(r.Emulator, append([]string{binary}, args...)...)
	}
	cmd.Dir = r.Dir
	cmd.Env = r.environ()
	cmd.Stdin = strings.NewReader(r.Stdin)
	cmd.SysProcAttr = &syscall.SysProcAttr{Setpgid: true, Credential: r.Credential, Chroot: r.Chroot}
	var stdout, stderr bytes.Buffer
	cmd.Stderr = &stderr

	var master, slave *os.File
	copied := make(chan struct{})
	if r.TTY {
		var err error
		if master, slave, err = openPTY(); err != nil {
			r.t.Fatalf("runner: %v", err)
		}
		defer master.Close()
		cmd.Stdout = slave
	} else {
		cmd.Stdout = &stdout
		close(copied)
	}

	start := time.Now()
	if err := cmd.Start(); err != nil {
		r.t.Fatalf("runner: start %s: %v", r.Binary, err)
	}
	if slave != nil {
		slave.Close() // the child holds its own copy; the master sees EIO once it exits
		go func() {
			io.Copy(&stdout, master) // ends with EIO when the child's side is gone
			close(copied)
		}()
	}
	done := make(chan error, 1)
	go func() { done <- cmd.Wait() }()

	var err error
	select {
	case err = <-done:
	case <-time.After(r.Timeout):
		syscall.Kill(-cmd.Process.Pid, syscall.SIGKILL)
		<-done
		<-copied
		r.t.Fatalf("runner: %v timed out after %v\nstdout: %q\nstderr: %q", args, r.Timeout, stdout.String(), stderr.String())
	}
	<-copied
	res := Result{Stdout: stdout.String(), Stderr: stderr.String(), Elapsed: time.Since(start),
		PeakRSS: peakRSS(cmd.ProcessState)}
	var exitErr *exec.ExitError
	switch {
	case err == nil:
	case errors.As(err, &exitErr) && exitErr.ExitCode() >= 0:
		res.Status = exitErr.ExitCode()
	default:
		r.t.Fatalf("runner: %v: %v\nstdout: %q\nstderr: %q", args, err, res.Stdout, res.Stderr)
	}
	return res
}

// binaryForOtherUser returns a copy of the binary that another user may run: the checkout
// (and so the build tree) may lie in a folder only its owner may enter, such as a clone made
// in mktemp -d. The copy sits in a folder of its own under the system's temporary folder,
// made for this test and open to everyone.
func (r *Runner) binaryForOtherUser() string {
	r.t.Helper()
	dir, err := os.MkdirTemp("", "kx-e2e-other-user-")
	if err != nil {
		r.t.Fatalf("runner: %v", err)
	}
	r.t.Cleanup(func() { os.RemoveAll(dir) })
	if err := os.Chmod(dir, 0o755); err != nil {
		r.t.Fatalf("runner: %v", err)
	}
	data, err := os.ReadFile(r.Binary)
	if err != nil {
		r.t.Fatalf("runner: %v", err)
	}
	copied := filepath.Join(dir, filepath.Base(r.Binary))
	if err := os.WriteFile(copied, data, 0o755); err != nil {
		r.t.Fatalf("runner: %v", err)
	}
	// The system's temporary folder itself must let others through (it does unless TMPDIR
	// names a private one); say so plainly instead of failing with "permission denied".
	for d := dir; ; d = filepath.Dir(d) {
		info, err := os.Stat(d)
		if err != nil {
			r.t.Fatalf("runner: %v", err)
		}
		if info.Mode().Perm()&0o001 == 0 {
			r.t.Skipf("runner: %s may not be entered by other users, so no copy of kx placed under it can run as another user; set TMPDIR to a folder they may enter", d)
		}
		if d == filepath.Dir(d) {
			break
		}
	}
	return copied
}

func (r *Runner) environ() []string {
	var env []string
	for k, v := range r.Env {
		env = append(env, k+"="+v)
	}
	sort.Strings(env)
	return env
}

// WriteFile creates a file (and its folders) under the working directory and returns name,
// ready to be passed on the command line.
func (r *Runner) WriteFile(name string, data []byte) string {
	r.t.Helper()
	path := filepath.Join(r.Dir, name)
	if err := os.MkdirAll(filepath.Dir(path), 0o755); err != nil {
		r.t.Fatalf("runner: %v", err)
	}
	if err := os.WriteFile(path, data, 0o644); err != nil {
		r.t.Fatalf("runner: %v", err)
	}
	return name
}

// ShellKx prepares the runner to run a shell of this machine (set Binary to it) that starts
// kx itself: it returns the words that start kx there, the emulator first when there is one,
// and clears the runner's own emulator, which the native shell does not need.
func (r *Runner) ShellKx() []string {
	r.t.Helper()
	if r.Emulator == "" {
		return []string{Binary(r.t)}
	}
	command := []string{r.Emulator, Binary(r.t)}
	r.Emulator = ""
	return command
}

// Probe runs the host-call probe: kx_hostprobe PORT call [arg], against r.Host.
func (r *Runner) Probe(call string, arg ...string) Result {
	r.t.Helper()
	probe := *r
	probe.Binary = Hostprobe(r.t)
	return probe.Run(append([]string{call}, arg...)...)
}

// Rig is a fake host, a service and a runner wired together: the common set-up of a test.
type Rig struct {
	Host    *Host
	Service *Service
	Runner  *Runner
}

// NewRig starts a fake host with a complete login context and a service trusted through
// SSL_CERT_FILE and named by KX_SERVICE_URL; serviceHosts are extra names for its certificate.
func NewRig(t *testing.T, serviceHosts ...string) *Rig {
	t.Helper()
	h := StartHost(t)
	s := StartService(t, serviceHosts...)
	return &Rig{Host: h, Service: s, Runner: NewRunner(t, h, s)}
}

// Kx runs PORT kx words... with the rig's runner.
func (g *Rig) Kx(words ...string) Result {
	g.Runner.t.Helper()
	return g.Runner.Kx(words...)
}

// peakRSS reads the child's peak resident memory from its resource usage: Linux counts it in
// KiB, macOS in bytes.
func peakRSS(state *os.ProcessState) int64 {
	if state == nil {
		return 0
	}
	usage, ok := state.SysUsage().(*syscall.Rusage)
	if !ok {
		return 0
	}
	if runtime.GOOS == "darwin" {
		return int64(usage.Maxrss)
	}
	return int64(usage.Maxrss) * 1024
}
