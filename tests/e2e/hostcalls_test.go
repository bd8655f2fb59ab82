// Each typed host call, made by kx_hostprobe against the fake host: what the plug-in's codec
// sends must decode into the host's own records, and every reply the host can give, rich
// nested ones included, must come back whole. The probe prints one line per call (see
// tests/tools/hostprobe.cpp).
package e2e

import (
	"fmt"
	"reflect"
	"testing"
)

// richSpace is a GetSpace reply with every member filled in, interface values of all the
// kinds a host's JSON-decoded rules can hold, and enough entries to need long messages.
func richSpace() GetSpace_Model {
	space := GetSpace_Model{
		GetSpaces_Model: GetSpaces_Model{Guid: OtherSpaceGuid, Name: OtherSpaceName},
		Organization:    GetSpace_Orgs{Guid: DefaultOrgGuid, Name: DefaultOrgName},
		Domains: []GetSpace_Domains{
			{Guid: "d-1", Name: "apps.e2e.example", OwningOrganizationGuid: DefaultOrgGuid},
			{Guid: "d-2", Name: "shared.e2e.example", Shared: true},
		},
		ServiceInstances: []GetSpace_ServiceInstance{{Guid: "si-1", Name: "db"}, {Guid: "si-2", Name: "queue"}},
		SecurityGroups: []GetSpace_SecurityGroup{
			{Name: "public_networks", Guid: "sg-1", Rules: []map[string]interface{}{
				{"protocol": "all", "destination": "0.0.0.0-9.255.255.255", "log": false},
				{"protocol": "tcp", "ports": "443", "code": 0.0, "type": -1.5,
					"meta": map[string]interface{}{"owner": "ops", "tags": []interface{}{"a", 2.0, true,
						map[string]interface{}{"deep": []interface{}{}}}}},
			}},
			{Name: "dns", Guid: "sg-2", Rules: []map[string]interface{}{{"protocol": "udp", "ports": "53", "count": 7, "description": nil}}},
			{Name: "empty", Guid: "sg-3"},
		},
		SpaceQuota: GetSpace_SpaceQuota{Guid: "sq-1", Name: "small", MemoryLimit: 10240,
			InstanceMemoryLimit: -1, RoutesLimit: 1000, ServicesLimit: -1, NonBasicServicesAllowed: true},
	}
	for i := 0; i < 600; i++ {
		space.Applications = append(space.Applications, GetSpace_Apps{Name: fmt.Sprintf("app-%03d", i), Guid: fmt.Sprintf("guid-%03d", i)})
	}
	return space
}

func TestHostCallsAnswered(t *testing.T) {
	fullOrg := Organization{OrganizationFields: OrganizationFields{Guid: DefaultOrgGuid, Name: DefaultOrgName,
		QuotaDefinition: QuotaFields{Guid: "q-1", Name: "default", MemoryLimit: 1 << 40, InstanceMemoryLimit: -1,
			RoutesLimit: 1000, ServicesLimit: -1, NonBasicServicesAllowed: true}}}
	cases := []struct {
		name  string
		setup func(h *Host)
		call  []string
		want  string
		arg   interface{} // what the host must have received
	}{
		{"ApiEndpoint", nil, []string{"ApiEndpoint"}, "endpoint=" + DefaultEndpoint, ""},
		{"ApiEndpoint empty", func(h *Host) { h.Endpoint = "" }, []string{"ApiEndpoint"}, "endpoint=", ""},
		{"IsLoggedIn yes", nil, []string{"IsLoggedIn"}, "loggedin=true", ""},
		{"IsLoggedIn no", func(h *Host) { h.LoggedIn = false }, []string{"IsLoggedIn"}, "loggedin=false", ""},
		{"GetCurrentOrg with its quota", func(h *Host) { h.Org = fullOrg }, []string{"GetCurrentOrg"},
			"guid=" + DefaultOrgGuid + " name=" + DefaultOrgName, ""},
		{"GetCurrentOrg none targeted", func(h *Host) { h.Org = Organization{} }, []string{"GetCurrentOrg"},
			"guid= name=", ""},
		{"GetCurrentSpace", nil, []string{"GetCurrentSpace"}, "guid=" + DefaultSpaceGuid + " name=" + DefaultSpaceName, ""},
		{"GetCurrentSpace none targeted", func(h *Host) { h.CurrentSpace = Space{} }, []string{"GetCurrentSpace"},
			"guid= name=", ""},
		{"AccessToken", nil, []string{"AccessToken"}, "token=" + DefaultToken, ""},
		{"AccessToken of odd bytes", func(h *Host) { h.Token = "bearer  ey.J-_=\tü " }, []string{"AccessToken"},
			"token=bearer  ey.J-_=\tü ", ""},
		{"GetSpace rich", func(h *Host) { h.Spaces = []GetSpace_Model{richSpace()} },
			[]string{"GetSpace", OtherSpaceName}, "guid=" + OtherSpaceGuid + " name=" + OtherSpaceName, OtherSpaceName},
		{"GetSpace name with blanks", func(h *Host) {
			h.Spaces = []GetSpace_Model{{GetSpaces_Model: GetSpaces_Model{Guid: "g-ü", Name: "my space ü"}}}
		}, []string{"GetSpace", "my space ü"}, "guid=g-ü name=my space ü", "my space ü"},
	}
	for _, tc := range cases {
		t.Run(tc.name, func(t *testing.T) {
			h := StartHost(t)
			if tc.setup != nil {
				tc.setup(h)
			}
			NewRunner(t, h, nil).Probe(tc.call[0], tc.call[1:]...).Expect(t, Lines(tc.want), "", 0)
			want := []Call{{Method: tc.call[0], Arg: tc.arg}}
			if got := h.Calls(); !reflect.DeepEqual(got, want) {
				t.Errorf("host received %#v, want %#v", got, want)
			}
		})
	}
}

// A failed call's text comes back unchanged.
func TestHostCallsFailing(t *testing.T) {
	cases := []struct{ method, arg, text string }{
		{"ApiEndpoint", "", "No API endpoint set."},
		{"IsLoggedIn", "", "config unreadable: permission denied"},
		{"GetCurrentOrg", "", "org lookup failed"},
		{"GetCurrentSpace", "", "space lookup failed"},
		{"AccessToken", "", "Refreshing the token failed: invalid_grant: the refresh token has expired"},
		{"GetSpace", DefaultSpaceName, "Error finding space dev\nServer error, status code: 500"},
		{"SetPluginMetadata", "", "plugin registry is read-only"},
	}
	for _, tc := range cases {
		t.Run(tc.method, func(t *testing.T) {
			h := StartHost(t)
			h.Errors[tc.method] = tc.text
			args := []string{}
			if tc.arg != "" {
				args = append(args, tc.arg)
			}
			NewRunner(t, h, nil).Probe(tc.method, args...).Expect(t, Lines("error: "+tc.text), "", 1)
			if got := h.Methods(); !reflect.DeepEqual(got, []string{tc.method}) {
				t.Errorf("host calls %q, want one %s", got, tc.method)
			}
		})
	}
}

func TestHostCallGetSpaceUnknown(t *testing.T) {
	h := StartHost(t)
	NewRunner(t, h, nil).Probe("GetSpace", "nowhere").Expect(t, Lines("error: Space nowhere not found"), "", 1)
}

// The probe's own record exercises members the plug-in's metadata leaves empty or zero.
func TestHostCallSetPluginMetadata(t *testing.T) {
	for _, accept := range []bool{true, false} {
		t.Run(fmt.Sprint(accept), func(t *testing.T) {
			h := StartHost(t)
			h.AcceptMetadata = accept
			NewRunner(t, h, nil).Probe("SetPluginMetadata").Expect(t, Lines(fmt.Sprintf("accepted=%v", accept)), "", 0)
			want := PluginMetadata{Name: "probe", Version: VersionType{Major: 1, Minor: 2, Build: 3},
				Commands: []Command{{Name: "probe-cmd", Alias: "pc", HelpText: "Probe help.",
					UsageDetails: Usage{Usage: "cf probe-cmd [-a] [-b]",
						Options: map[string]string{"-a": "first option", "-b": "second option"}}}}}
			if got := h.Metadata(); !reflect.DeepEqual(got, []PluginMetadata{want}) {
				t.Errorf("host received %#v\nwant %#v", got, want)
			}
		})
	}
}
