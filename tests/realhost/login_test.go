// The login as cf keeps it: a token near its end that cf refreshes for kx, a refresh the UAA
// refuses, and cf's own login command.
package realhost

import (
	"testing"
	"time"

	e2e "kxe2e"
)

// A token with 30 seconds left is inside cf's margin of a minute: cf refreshes it when kx asks
// for the token, and kx sends the fresh one. No clock is waited for.
func TestTokenNearItsEndIsRefreshedByCf(t *testing.T) {
	g := NewRig(t)
	g.Fake.SetTokenLifetime(30 * time.Second)
	g.LogIn(t)
	g.Install(t, e2e.Binary(t))
	issuedAtLogin := len(g.Fake.Issued())
	g.Service.Handle("GET", "/v2/setting", e2e.Answer{Body: "[]"})

	g.Cf("kx", "setting", "list").Expect(t, "[]\n", "", 0)

	issued := g.Fake.Issued()
	if len(issued) != issuedAtLogin+1 || issued[len(issued)-1].Grant != "refresh_token" {
		t.Fatalf("tokens issued: %+v; want one refresh after the %d of the login", issued, issuedAtLogin)
	}
	fresh := "bearer " + issued[len(issued)-1].AccessToken
	reqs := g.Service.Requests()
	if len(reqs) != 1 {
		t.Fatalf("the service got %d requests, want 1", len(reqs))
	}
	expectKxHeaders(t, reqs[0], fresh)
	if got := g.configToken(t); got != fresh {
		t.Errorf("cf keeps %q, want the refreshed %q", got, fresh)
	}
}

// A refresh the UAA refuses: kx says what cf said, sends nothing, and ends with status 1.
func TestRefreshRefusedByTheUAA(t *testing.T) {
	g := NewRig(t)
	g.Fake.SetTokenLifetime(30 * time.Second)
	g.LogIn(t)
	g.Install(t, e2e.Binary(t))
	g.Fake.RefuseRefresh()
	g.Service.Handle("GET", "/v2/setting", e2e.Answer{Body: "[]"})

	// The host's error after "Err: ", alone (a login failure): cf 8.18.4's words.
	g.Cf("kx", "setting", "list").Expect(t, e2e.Lines(
		"Err: Authentication has expired.  Please log back in to re-authenticate.", "",
		"TIP: Use `cf login -a <endpoint> -u <user> -o <org> -s <space>` to log back in and re-authenticate."), "", 1)
	if n := len(g.Service.Requests()); n != 0 {
		t.Errorf("the service got %d requests, want none", n)
	}
}

// cf login -u -p -o -s, the way most users log in, gives kx the same context as cf auth and
// cf target.
func TestCfLogin(t *testing.T) {
	g := NewRig(t)
	g.Target(t)
	g.MustCf(t, "login", "-u", User, "-p", Password, "-o", OrgName, "-s", SpaceName)
	g.Install(t, e2e.Binary(t))
	g.Service.Handle("DELETE", "/v2/setting/"+SpaceGuid, e2e.Answer{})

	g.Cf("kx", "setting", "delete", SpaceName).Expect(t, e2e.Lines("Deleted successfully"), "", 0)
	reqs := g.Service.Requests()
	if len(reqs) != 1 {
		t.Fatalf("the service got %d requests, want 1", len(reqs))
	}
	expectKxHeaders(t, reqs[0], g.configToken(t))
}

// A foundation that has turned the V2 interface off: cf cannot look a space up by name, and
// the targeted space's own name still works; another name fails with cf's error.
func TestSpaceByNameWithoutV2(t *testing.T) {
	g := NewRig(t)
	g.LogIn(t)
	g.Install(t, e2e.Binary(t))
	g.Fake.TurnV2Off()
	g.Service.Handle("GET", "/v2/setting/"+SpaceGuid, e2e.Answer{Body: "{}"})

	g.Cf("kx", "setting", "show", SpaceName).Expect(t, e2e.Lines("{}"), "", 0)
	// cf takes the refused lookup for a space it did not find.
	g.Cf("kx", "setting", "show", OtherSpaceName).Expect(t,
		e2e.Lines("FAILED", "Error: Space "+OtherSpaceName+" not found"), "", 1)
	if n := len(g.Service.Requests()); n != 1 {
		t.Errorf("the service got %d requests, want 1", n)
	}
}
