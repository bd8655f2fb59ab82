// Installing kx from its file, over itself in every login state (cf uninstalls the old one
// first, and an uninstall kx refused would leave no kx), and uninstalling it logged out.
package realhost

import (
	"regexp"
	"strings"
	"testing"
	"time"

	e2e "kxe2e"
)

const thanks = "Thanks for using Veltra-Kestrix plugin!"

// installed reports whether cf lists kx among its plug-ins.
func (g *Rig) installed(t *testing.T) bool {
	t.Helper()
	return strings.Contains(g.MustCf(t, "plugins").Stdout, "Veltra-Kestrix")
}

func TestReinstallOverKxInEveryLoginState(t *testing.T) {
	cases := []struct {
		name  string
		state func(t *testing.T, g *Rig)
	}{
		{"logged in", func(t *testing.T, g *Rig) {}},
		{"logged out", func(t *testing.T, g *Rig) { g.MustCf(t, "logout") }},
		{"only an org targeted", func(t *testing.T, g *Rig) { g.MustCf(t, "target", "-o", OrgName) }},
		{"refresh refused", func(t *testing.T, g *Rig) {
			g.Fake.SetTokenLifetime(30 * time.Second)
			g.MustCf(t, "auth", User, Password)
			g.MustCf(t, "target", "-o", OrgName, "-s", SpaceName)
			g.Fake.RefuseRefresh()
		}},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			g := NewRig(t)
			g.LogIn(t)
			g.Install(t, e2e.Binary(t))
			c.state(t, g)
			before := len(g.Fake.Requests())

			res := g.Cf("install-plugin", e2e.Binary(t), "-f")
			if res.Status != 0 || !strings.Contains(res.Stdout, thanks+"\n") {
				t.Errorf("reinstall: status %d\nstdout:\n%s\nstderr:\n%s", res.Status, res.Stdout, res.Stderr)
			}
			if !g.installed(t) {
				t.Errorf("kx is no longer installed")
			}
			// Uninstalling asks the host nothing, so cf asked the foundation nothing for it.
			if reqs := g.Fake.Requests()[before:]; len(reqs) != 0 {
				t.Errorf("the foundation got %d requests during the reinstall", len(reqs))
			}
		})
	}
}

func TestInstallAndUninstallLoggedOut(t *testing.T) {
	g := NewRig(t)
	g.Target(t)
	res := g.Install(t, e2e.Binary(t))
	if !regexp.MustCompile(`(?m)^Plugin Veltra-Kestrix \d+\.\d+\.\d+ successfully installed\.$`).MatchString(res.Stdout) {
		t.Errorf("install: stdout:\n%s", res.Stdout)
	}
	res = g.Cf("uninstall-plugin", "Veltra-Kestrix")
	if res.Status != 0 || !strings.Contains(res.Stdout, thanks+"\n") || res.Stderr != "" {
		t.Errorf("uninstall: status %d\nstdout:\n%s\nstderr:\n%s", res.Status, res.Stdout, res.Stderr)
	}
	if g.installed(t) {
		t.Errorf("kx is still installed")
	}
	// kx itself, logged out, still refuses every command with the login message.
	g.Install(t, e2e.Binary(t))
	g.Cf("kx").Expect(t, e2e.Lines("Not logged in. Use 'cf login' to log in."), "", 1)
}
