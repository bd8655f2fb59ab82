// Start-up as the host drives it: the metadata exchange, the port check, the three words the
// host passes after the port, and a start without the host.
package e2e

import (
	"net"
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
// since the minimum host version is none.
func TestHostWords(t *testing.T) {
	cases := []struct {
		name   string
		words  []string
		tty    bool
		stdout string
	}{
		{"command", []string{"kx"}, false, Lines(topUsage)},
		{"uninstall", []string{"CLI-MESSAGE-UNINSTALL"}, false, Lines("Thanks for using Veltra-Kestrix plugin!")},
		{"uninstall on a terminal", []string{"CLI-MESSAGE-UNINSTALL"}, true,
			Lines("\x1b[35;1mThanks for using Veltra-Kestrix plugin!\x1b[0m")},
	}
	for _, tc := range cases {
		t.Run(tc.name, func(t *testing.T) {
			g := NewRig(t)
			g.Runner.TTY = tc.tty
			g.Runner.Run(tc.words...).Expect(t, tc.stdout, "", 0)
			if got := g.Host.Methods(); !reflect.DeepEqual(got, loginCalls) {
				t.Errorf("host calls %q, want %q", got, loginCalls)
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

			if res.Status != 1 || res.Stderr != "" || strings.Count(res.Stdout, "\n") != 1 ||
				!strings.HasSuffix(res.Stdout, "\n") || len(res.Stdout) < 2 {
				t.Errorf("want one line on stdout and status 1, got %+v", res)
			}
			// Five tries 200 ms apart: at least the four pauses, and not much more.
			if res.Elapsed < 750*time.Millisecond || res.Elapsed > 4*time.Second {
				t.Errorf("gave up after %v, want about 1 s of retries", res.Elapsed)
			}
		})
	}
}

// A host that starts listening a moment after the plug-in starts is found by a later try.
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

func TestStartWithoutPort(t *testing.T) {
	res := NewRunner(t, nil, nil).Exec()
	if res.Status != 1 || res.Stderr != "" || strings.Count(res.Stdout, "\n") != 1 ||
		!strings.Contains(res.Stdout, "cf") || !strings.Contains(res.Stdout, "plug") {
		t.Errorf("want one line saying this is a cf plug-in, status 1; got %+v", res)
	}
}
