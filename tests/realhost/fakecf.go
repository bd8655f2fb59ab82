// A fake Cloud Controller, UAA and login server, just large enough for the cf CLI's own
// `cf api`, `cf auth`, `cf login` and `cf target`, so that cf writes its own configuration, and
// for the old V2 space lookup behind the plug-in interface's GetSpace. It is an e2e.Service:
// HTTPS on 127.0.0.1 with a fresh test CA, every request recorded as received.
package realhost

import (
	"encoding/base64"
	"encoding/json"
	"fmt"
	"net/http"
	"net/url"
	"strings"
	"sync"
	"testing"
	"time"

	e2e "kxe2e"
)

// The foundation the fake knows: one user, one org, two spaces.
const (
	User      = "kx-user"
	Password  = "kx-password"
	OrgName   = "kx-org"
	OrgGuid   = "5f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b"
	SpaceName = "dev"
	SpaceGuid = "a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d"
	// A second space of the org, for the space lookup by name.
	OtherSpaceName = "staging"
	OtherSpaceGuid = "b2c3d4e5-f6a7-4b8c-9d0e-1f2a3b4c5d6e"
)

// FakeCF is the Cloud Controller, the UAA and the login server on one address.
type FakeCF struct {
	*e2e.Service

	mu            sync.Mutex
	tokenLifetime time.Duration
	refuseRefresh bool
	v2Off         bool
	issued        []Issued
}

// Issued is one access token the UAA handed out, with the grant it answered.
type Issued struct {
	Grant       string // "password" or "refresh_token"
	AccessToken string // as cf stores it after "bearer "
}

// StartFakeCF starts the fake foundation; its tokens live an hour unless SetTokenLifetime says
// otherwise.
func StartFakeCF(t *testing.T) *FakeCF {
	t.Helper()
	f := &FakeCF{Service: e2e.StartService(t), tokenLifetime: time.Hour}
	answer := func(body func() any) e2e.Answer {
		return e2e.Answer{Func: func(w http.ResponseWriter, r *http.Request) { writeJSON(w, http.StatusOK, body()) }}
	}
	f.Handle("GET", "/", answer(f.root))
	f.Handle("GET", "/v3", answer(f.v3Root))
	f.Handle("GET", "/login", answer(f.loginInfo))
	f.Handle("POST", "/oauth/token", e2e.Answer{Func: f.token})
	f.Handle("GET", "/v3/organizations", e2e.Answer{Func: f.organizations})
	f.Handle("GET", "/v3/spaces", e2e.Answer{Func: f.spaces})
	f.Handle("GET", "/v2/organizations/"+OrgGuid+"/spaces", e2e.Answer{Func: f.v2Spaces})
	// GetSpace fills the space's quota too: the org has none.
	f.Handle("GET", "/v2/organizations/"+OrgGuid+"/space_quota_definitions", answer(func() any {
		return map[string]any{"total_results": 0, "total_pages": 1, "prev_url": nil, "next_url": nil, "resources": []any{}}
	}))
	return f
}

// SetTokenLifetime sets the lifetime of the access tokens issued from now on. cf refreshes a
// token that has less than a minute left when a plug-in asks for it.
func (f *FakeCF) SetTokenLifetime(d time.Duration) {
	f.mu.Lock()
	defer f.mu.Unlock()
	f.tokenLifetime = d
}

// RefuseRefresh makes the UAA refuse every refresh token from now on, as it does for a
// revoked or expired one.
func (f *FakeCF) RefuseRefresh() {
	f.mu.Lock()
	defer f.mu.Unlock()
	f.refuseRefresh = true
}

// TurnV2Off answers the old V2 interface with 404, as a foundation that has disabled it.
func (f *FakeCF) TurnV2Off() {
	f.mu.Lock()
	defer f.mu.Unlock()
	f.v2Off = true
}

// Issued lists the access tokens handed out so far, in order.
func (f *FakeCF) Issued() []Issued {
	f.mu.Lock()
	defer f.mu.Unlock()
	return append([]Issued(nil), f.issued...)
}

func (f *FakeCF) link(path string) map[string]any { return map[string]any{"href": f.URL + path} }

func (f *FakeCF) root() any {
	return map[string]any{"links": map[string]any{
		"self":                f.link(""),
		"cloud_controller_v2": map[string]any{"href": f.URL + "/v2", "meta": map[string]any{"version": "2.260.0"}},
		"cloud_controller_v3": map[string]any{"href": f.URL + "/v3", "meta": map[string]any{"version": "3.195.0"}},
		"login":               f.link(""),
		"uaa":                 f.link(""),
	}}
}

func (f *FakeCF) v3Root() any {
	return map[string]any{"links": map[string]any{
		"self":          f.link("/v3"),
		"organizations": f.link("/v3/organizations"),
		"spaces":        f.link("/v3/spaces"),
	}}
}

func (f *FakeCF) loginInfo() any {
	return map[string]any{
		"app":     map[string]any{"version": "78.0.0"},
		"links":   map[string]any{"uaa": f.URL, "login": f.URL},
		"prompts": map[string]any{"username": []string{"text", "Email"}, "password": []string{"password", "Password"}},
	}
}

// token answers the password grant of cf auth and cf login and the refresh grant cf makes
// for a token near its end.
func (f *FakeCF) token(w http.ResponseWriter, r *http.Request) {
	if err := r.ParseForm(); err != nil {
		writeJSON(w, http.StatusBadRequest, uaaError("invalid_request", err.Error()))
		return
	}
	f.mu.Lock()
	defer f.mu.Unlock()
	grant := r.PostForm.Get("grant_type")
	switch {
	case grant == "password" && r.PostForm.Get("username") == User && r.PostForm.Get("password") == Password:
	case grant == "password":
		writeJSON(w, http.StatusUnauthorized, uaaError("unauthorized", "Bad credentials"))
		return
	case grant == "refresh_token" && f.refuseRefresh:
		writeJSON(w, http.StatusUnauthorized, uaaError("invalid_token", "Invalid refresh token (expired)"))
		return
	case grant == "refresh_token" && strings.HasPrefix(r.PostForm.Get("refresh_token"), "refresh-"):
	default:
		writeJSON(w, http.StatusBadRequest, uaaError("unsupported_grant_type", "grant "+grant))
		return
	}
	n := len(f.issued) + 1
	access := f.jwt(n)
	f.issued = append(f.issued, Issued{Grant: grant, AccessToken: access})
	writeJSON(w, http.StatusOK, map[string]any{
		"access_token":  access,
		"token_type":    "bearer",
		"refresh_token": fmt.Sprintf("refresh-%d", n),
		"expires_in":    int(f.tokenLifetime / time.Second),
		"scope":         "cloud_controller.read cloud_controller.write openid",
		"jti":           fmt.Sprintf("token-%d", n),
	})
}

// jwt makes the n-th access token: cf reads its claims (user name, expiry) but checks no
// signature.
func (f *FakeCF) jwt(n int) string {
	enc := func(v any) string {
		data, _ := json.Marshal(v)
		return base64.RawURLEncoding.EncodeToString(data)
	}
	now := time.Now()
	claims := map[string]any{
		"jti": fmt.Sprintf("token-%d", n), "sub": "user-guid-1", "user_id": "user-guid-1",
		"user_name": User, "email": User + "@kx.example", "origin": "uaa",
		"client_id": "cf", "cid": "cf", "azp": "cf", "grant_type": "password",
		"scope": []string{"cloud_controller.read", "cloud_controller.write", "openid"},
		"aud":   []string{"cloud_controller", "openid"}, "iss": f.URL + "/oauth/token", "zid": "uaa",
		"iat": now.Unix(), "exp": now.Add(f.tokenLifetime).Unix(),
	}
	return enc(map[string]string{"alg": "RS256", "typ": "JWT"}) + "." + enc(claims) + "." +
		base64.RawURLEncoding.EncodeToString([]byte(fmt.Sprintf("signature-%d", n)))
}

func uaaError(code, description string) any {
	return map[string]string{"error": code, "error_description": description}
}

func (f *FakeCF) organizations(w http.ResponseWriter, r *http.Request) {
	var found []any
	if matches(r.URL.Query(), "names", OrgName) {
		found = append(found, v3Resource(OrgGuid, OrgName, nil))
	}
	writeJSON(w, http.StatusOK, f.page(r, found))
}

func (f *FakeCF) spaces(w http.ResponseWriter, r *http.Request) {
	q := r.URL.Query()
	var found []any
	for _, s := range [][2]string{{SpaceGuid, SpaceName}, {OtherSpaceGuid, OtherSpaceName}} {
		if matches(q, "names", s[1]) && matches(q, "organization_guids", OrgGuid) {
			org := map[string]any{"organization": map[string]any{"data": map[string]string{"guid": OrgGuid}}}
			found = append(found, v3Resource(s[0], s[1], org))
		}
	}
	writeJSON(w, http.StatusOK, f.page(r, found))
}

// v2Spaces answers the space lookup by name of the plug-in interface's GetSpace
// (q=name:NAME), which cf still makes through the V2 interface.
func (f *FakeCF) v2Spaces(w http.ResponseWriter, r *http.Request) {
	f.mu.Lock()
	off := f.v2Off
	f.mu.Unlock()
	if off {
		writeJSON(w, http.StatusNotFound, map[string]any{"errors": []any{map[string]any{
			"code": 10000, "title": "CF-NotFound", "detail": "Unknown request"}}})
		return
	}
	var found []any
	for _, s := range [][2]string{{SpaceGuid, SpaceName}, {OtherSpaceGuid, OtherSpaceName}} {
		if r.URL.Query().Get("q") != "name:"+s[1] {
			continue
		}
		found = append(found, map[string]any{
			"metadata": map[string]any{"guid": s[0], "url": "/v2/spaces/" + s[0]},
			"entity": map[string]any{
				"name": s[1], "organization_guid": OrgGuid, "allow_ssh": true,
				"organization": map[string]any{
					"metadata": map[string]any{"guid": OrgGuid},
					"entity":   map[string]any{"name": OrgName},
				},
			},
		})
	}
	writeJSON(w, http.StatusOK, map[string]any{
		"total_results": len(found), "total_pages": 1, "prev_url": nil, "next_url": nil, "resources": found})
}

// matches: the query either does not filter on key or lists want among its values.
func matches(q url.Values, key, want string) bool {
	if _, ok := q[key]; !ok {
		return true
	}
	for _, v := range strings.Split(q.Get(key), ",") {
		if v == want {
			return true
		}
	}
	return false
}

func v3Resource(guid, name string, relationships map[string]any) map[string]any {
	r := map[string]any{
		"guid": guid, "name": name, "created_at": "2026-01-01T00:00:00Z", "updated_at": "2026-01-01T00:00:00Z",
		"metadata": map[string]any{"labels": map[string]any{}, "annotations": map[string]any{}},
		"links":    map[string]any{},
	}
	if relationships != nil {
		r["relationships"] = relationships
	}
	return r
}

func (f *FakeCF) page(r *http.Request, resources []any) any {
	if resources == nil {
		resources = []any{}
	}
	first := map[string]string{"href": f.URL + r.URL.RequestURI()}
	return map[string]any{
		"pagination": map[string]any{"total_results": len(resources), "total_pages": 1,
			"first": first, "last": first, "next": nil, "previous": nil},
		"resources": resources,
	}
}

// writeJSON sends the whole answer at once (net/http writes head and body in one go when the
// handler does not flush).
func writeJSON(w http.ResponseWriter, status int, v any) {
	data, _ := json.Marshal(v)
	w.Header().Set("Content-Type", "application/json")
	w.Header().Set("Content-Length", fmt.Sprint(len(data)))
	w.WriteHeader(status)
	w.Write(data)
}
