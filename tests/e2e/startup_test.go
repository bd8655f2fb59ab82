// Start-up as the host drives it: the metadata exchange, the port check, the three words the
// host passes after the port, and a start without the host.
package e2e

import (
	"bytes"
	"encoding/gob"
	"net"
	"net/rpc"
	"reflect"
	"strconv"
	"strings"
	"testing"
	"time"
)

const topUsage = "cf kx [COMMAND OPTIONS] [ARGUMENTS...]\n" +
	"\n" +
	"Available Commands:\n" +
	"   setting       Manage Service Providers' settings.\n" +
	"   profile       Manage Upstream Service profiles.\n" +
	"   loglevel      Manage Upstream Service Log Level.\n" +
	"   trail         Manage Upstream Service Log Events.\n" +
	"\n" +
	"Use \"cf kx help [command]\" for more information about a command."

// loginCalls are the host calls of a command run with a complete login context, in order.
var loginCalls = []string{"ApiEndpoint", "IsLoggedIn", "GetCurrentOrg", "GetCurrentOrg", "GetCurrentSpace", "AccessToken"}

func TestMetadataExchangeSendsTheRecord(t *testing.T) {
	g := NewRig(t)

	g.Runner.Run("SendMetadata").Expect(t, "", "", 0)

	if got := g.Host.Methods(); !reflect.DeepEqual(got, []string{"SetPluginMetadata"}) {
		t.Fatalf("host calls %q, want only SetPluginMetadata", got)
	}
	md := g.Host.Metadata()[0]
	check := func(field string, got, want interface{}) {
		t.Helper()
		if !reflect.DeepEqual(got, want) {
			t.Errorf("%s: got %#v, want %#v", field, got, want)
		}
	}
	check("Name", md.Name, "Veltra-Kestrix")
	check("Version", md.Version, VersionType{Major: 1, Minor: 0, Build: 0})
	check("MinCliVersion", md.MinCliVersion, VersionType{})
	check("LibraryVersion", md.LibraryVersion, VersionType{})
	if len(md.Commands) != 1 {
		t.Fatalf("Commands: got %d, want exactly one: %#v", len(md.Commands), md.Commands)
	}
	c := md.Commands[0]
	check("Commands[0].Name", c.Name, "kx")
	check("Commands[0].Alias", c.Alias, "")
	check("Commands[0].HelpText", c.HelpText, "Veltra Kestrix plug-in. To obtain more information use --help.")
	check("Commands[0].UsageDetails.Usage", c.UsageDetails.Usage, topUsage)
	check("Commands[0].UsageDetails.Options", c.UsageDetails.Options, map[string]string{
		"-verbose|-v": "Print verbose debug information.",
		"-help|-h":    "Help usage of this command.",
	})
}

func TestMetadataExchangeFailures(t *testing.T) {
	cases := []struct {
		name   string
		setup  func(h *Host)
		stdout string
	}{
		{"host answers no", func(h *Host) { h.AcceptMetadata = false }, ""},
		{"call fails", func(h *Host) { h.Errors["SetPluginMetadata"] = "plugin registry is read-only" },
			Lines("plugin registry is read-only")},
	}
	for _, tc := range cases {
		t.Run(tc.name, func(t *testing.T) {
			g := NewRig(t)
			tc.setup(g.Host)
			g.Runner.Run("SendMetadata").Expect(t, tc.stdout, "", 1)
			if got := g.Host.Methods(); !reflect.DeepEqual(got, []string{"SetPluginMetadata"}) {
				t.Errorf("host calls %q, want only SetPluginMetadata", got)
			}
		})
	}
}

// The three things the host runs the plug-in for. A command run asks no version question,
// since the minimum host version is none; the uninstall marker asks the host nothing.
func TestHostWords(t *testing.T) {
	cases := []struct {
		name   string
		words  []string
		tty    bool
		stdout string
		calls  []string
	}{
		{"command", []string{"kx"}, false, Lines(topUsage), loginCalls},
		{"uninstall", []string{"CLI-MESSAGE-UNINSTALL"}, false, Lines("Thanks for using Veltra-Kestrix plugin!"), nil},
		{"uninstall on a terminal", []string{"CLI-MESSAGE-UNINSTALL"}, true,
			Lines("\x1b[35;1mThanks for using Veltra-Kestrix plugin!\x1b[0m"), nil},
	}
	for _, tc := range cases {
		t.Run(tc.name, func(t *testing.T) {
			g := NewRig(t)
			g.Runner.TTY = tc.tty
			g.Runner.Run(tc.words...).Expect(t, tc.stdout, "", 0)
			if got := g.Host.Methods(); !sameStrings(got, tc.calls) {
				t.Errorf("host calls %q, want %q", got, tc.calls)
			}
		})
	}
}

// freePort returns a loopback port where nothing listens (just closed).
func freePort(t *testing.T) int {
	t.Helper()
	ln, err := net.Listen("tcp", "127.0.0.1:0")
	if err != nil {
		t.Fatal(err)
	}
	port := ln.Addr().(*net.TCPAddr).Port
	ln.Close()
	return port
}

func TestHostNotListening(t *testing.T) {
	for _, words := range [][]string{{"SendMetadata"}, {"kx", "setting", "list"}} {
		t.Run(words[0], func(t *testing.T) {
			r := NewRunner(t, nil, nil)
			port := strconv.Itoa(freePort(t))

			res := r.Exec(append([]string{port}, words...)...)

			// The last refusal as it came, and nothing else (that a later try can succeed is
			// TestHostListeningLate's); the runner's time-out stops a run that never gives up.
			res.Expect(t, Lines("dial tcp 127.0.0.1:"+port+": connect: connection refused"), "", 1)
		})
	}
}

// A host that starts listening late is found by a later try.
func TestHostListeningLate(t *testing.T) {
	r := NewRunner(t, nil, nil)
	h := NewHost()
	port := freePort(t)
	started := make(chan error, 1)
	go func() {
		time.Sleep(300 * time.Millisecond)
		ln, err := net.Listen("tcp", "127.0.0.1:"+strconv.Itoa(port))
		if err == nil {
			h.serve(ln)
		}
		started <- err
	}()

	res := r.Exec(strconv.Itoa(port), "SendMetadata")

	if err := <-started; err != nil {
		t.Skipf("could not listen on the reserved port again: %v", err)
	}
	t.Cleanup(h.Close)
	res.Expect(t, "", "", 0)
	if got := len(h.Metadata()); got != 1 {
		t.Errorf("host received %d metadata records, want 1", got)
	}
}

// Started by hand rather than by the host: no port, or a first word that is not a port. Only
// profile validate (validate_test.go) and --version work so; the rest says how to install.
func TestStartWithoutPort(t *testing.T) {
	self := Binary(t)
	for _, args := range [][]string{{}, {"kx"}, {"setting", "list"}, {"0", "kx"}, {"65536", "kx"}, {"+80", "kx"},
		{"profile", "list"}, {"kx", "profile", "validate", "-f", "p.yaml"}, {"--version", "x"}, {"help"}} {
		t.Run(strings.Join(args, " "), func(t *testing.T) {
			r := NewRunner(t, nil, nil)
			r.Exec(args...).Expect(t, Lines(`This binary is a cf plug-in: install it with "cf install-plugin -f `+
				self+`" and run it as "cf kx".`, `Without cf it checks a profile ("`+self+
				` profile validate -f FILE") and tells its version ("`+self+` --version"); "`+self+
				` --help" lists all it does without cf.`), "", 1)
		})
	}
	NewRunner(t, nil, nil).Exec("--version").Expect(t, "Veltra-Kestrix 1.0.0\n", "", 0)
}

// rawHost answers each call with bytes of its own making, to see how the plug-in copes with
// a host that breaks the protocol. Each call's argument is decoded into a value of newArg;
// a connection that brings no whole call (the start-up port check's) is closed unanswered.
func rawHost(t *testing.T, newArg func() interface{}, answer func(req rpc.Request) []byte) int {
	t.Helper()
	ln, err := net.Listen("tcp", "127.0.0.1:0")
	if err != nil {
		t.Fatal(err)
	}
	t.Cleanup(func() { ln.Close() })
	go func() {
		for {
			conn, err := ln.Accept()
			if err != nil {
				return
			}
			go func() {
				defer conn.Close()
				conn.SetDeadline(time.Now().Add(5 * time.Second))
				dec := gob.NewDecoder(conn)
				var req rpc.Request
				if dec.Decode(&req) != nil || dec.Decode(newArg()) != nil {
					return
				}
				conn.Write(answer(req))
			}()
		}
	}()
	return ln.Addr().(*net.TCPAddr).Port
}

// gobAnswer encodes a response header and a reply as the host's net/rpc would.
func gobAnswer(req rpc.Request, reply interface{}) []byte {
	var buf bytes.Buffer
	enc := gob.NewEncoder(&buf)
	enc.Encode(rpc.Response{ServiceMethod: req.ServiceMethod, Seq: req.Seq})
	enc.Encode(reply)
	return buf.Bytes()
}

func TestMetadataExchangeWithBrokenHost(t *testing.T) {
	const prefix = "cf host call CliRpcCmd.SetPluginMetadata: "
	cases := []struct {
		name   string
		answer func(req rpc.Request) []byte
		stdout string
	}{
		{"closes without answering", func(rpc.Request) []byte { return nil },
			"the host closed the connection without an answer"},
		{"answers text, not gob", func(rpc.Request) []byte { return []byte("HTTP/1.1 400 Bad Request\r\n\r\n") },
			"reading the response header: gob: stream ends in the middle of a message"},
		{"announces an absurd length", func(rpc.Request) []byte { return []byte("\xf8\x3f\xff\xff\xff\xff\xff\xff\xff") },
			"reading the response header: gob: message of 4611686018427387903 bytes is larger than the limit of 16777216 bytes"},
		{"replies a string for a bool", func(req rpc.Request) []byte { return gobAnswer(req, "yes") },
			"the host answered with a string where a bool was expected"},
		{"replies a record for a bool", func(req rpc.Request) []byte { return gobAnswer(req, Space{SpaceFields: SpaceFields{Guid: "g"}}) },
			"the host answered with a struct where a bool was expected"},
		{"cuts the reply short", func(req rpc.Request) []byte { b := gobAnswer(req, true); return b[:len(b)-1] },
			"reading the reply: gob: stream ends in the middle of a message"},
	}
	for _, tc := range cases {
		t.Run(tc.name, func(t *testing.T) {
			port := rawHost(t, func() interface{} { return new(PluginMetadata) }, tc.answer)
			NewRunner(t, nil, nil).Exec(strconv.Itoa(port), "SendMetadata").Expect(t, Lines(prefix+tc.stdout), "", 1)
		})
	}
}
