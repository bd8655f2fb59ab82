// The login calls when the host's reply to one of them is broken: the run ends saying which
// host call failed and why, not with advice about a login the user has.
package e2e

import (
	"bytes"
	"encoding/gob"
	"net/rpc"
	"strings"
	"sync"
	"testing"
)

// brokenHost answers every login call as a host with a complete login context would, except
// the calls of method `broken`, which get the bytes of answer. It records the methods asked.
type brokenHost struct {
	mu      sync.Mutex
	methods []string
}

func startBrokenHost(t *testing.T, broken string, answer func(req rpc.Request) []byte) (*brokenHost, *Host) {
	t.Helper()
	h := &brokenHost{}
	replies := map[string]interface{}{
		"CliRpcCmd.ApiEndpoint":     DefaultEndpoint,
		"CliRpcCmd.IsLoggedIn":      true,
		"CliRpcCmd.GetCurrentOrg":   Organization{OrganizationFields: OrganizationFields{Guid: DefaultOrgGuid, Name: DefaultOrgName}},
		"CliRpcCmd.GetCurrentSpace": Space{SpaceFields: SpaceFields{Guid: DefaultSpaceGuid, Name: DefaultSpaceName}},
		"CliRpcCmd.AccessToken":     DefaultToken,
	}
	// Every login call's argument is "".
	port := rawHost(t, func() interface{} { return new(string) }, func(req rpc.Request) []byte {
		h.mu.Lock()
		h.methods = append(h.methods, strings.TrimPrefix(req.ServiceMethod, "CliRpcCmd."))
		h.mu.Unlock()
		if req.ServiceMethod == "CliRpcCmd."+broken {
			return answer(req)
		}
		return gobAnswer(req, replies[req.ServiceMethod])
	})
	// A Host value only to hand the port to a Runner; it does not listen.
	return h, &Host{Port: port}
}

func (h *brokenHost) Methods() []string {
	h.mu.Lock()
	defer h.mu.Unlock()
	return append([]string(nil), h.methods...)
}

// gobHeaderOnly is a response header for req with nothing after it.
func gobHeaderOnly(req rpc.Request) []byte {
	var buf bytes.Buffer
	gob.NewEncoder(&buf).Encode(rpc.Response{ServiceMethod: req.ServiceMethod, Seq: req.Seq})
	return buf.Bytes()
}

func TestLoginCallWithABrokenReplySaysTheCallFailed(t *testing.T) {
	const oversize = "\xfc\x01\x00\x00\x01" // a message length of 16 MiB + 1, one past the limit
	cases := []struct {
		name   string
		method string
		answer func(req rpc.Request) []byte
		cause  string
	}{
		{"endpoint answered with an int", "ApiEndpoint", func(req rpc.Request) []byte { return gobAnswer(req, 42) },
			"the host answered with an int where a string was expected"},
		{"endpoint answered by an HTTP server", "ApiEndpoint",
			func(rpc.Request) []byte {
				return []byte("HTTP/1.1 400 Bad Request\r\nConnection: close\r\n\r\n400 Bad Request")
			},
			"reading the response header: gob: stream ends in the middle of a message"},
		{"login question answered with an int", "IsLoggedIn", func(req rpc.Request) []byte { return gobAnswer(req, 1) },
			"the host answered with an int where a bool was expected"},
		{"org reply over the message limit", "GetCurrentOrg",
			func(req rpc.Request) []byte { return append(gobHeaderOnly(req), oversize...) },
			"reading the reply: gob: message of 16777217 bytes is larger than the limit of 16777216 bytes"},
		{"space call closed without an answer", "GetCurrentSpace", func(rpc.Request) []byte { return nil },
			"the host closed the connection without an answer"},
		{"token answered with a record", "AccessToken",
			func(req rpc.Request) []byte { return gobAnswer(req, Space{SpaceFields: SpaceFields{Guid: "g"}}) },
			"the host answered with a struct where a string was expected"},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			bh, port := startBrokenHost(t, c.method, c.answer)
			r := NewRunner(t, port, nil)
			r.Kx().Expect(t, Lines("Err: cf host call CliRpcCmd."+c.method+": "+c.cause), "", 1)
			// The run stops at the failed call.
			methods := bh.Methods()
			if len(methods) == 0 || methods[len(methods)-1] != c.method {
				t.Errorf("host calls %q, want them to end with %s", methods, c.method)
			}
		})
	}
}

// Wherever the host's reply is cut, the run says that the call failed.
func TestLoginCallWithACutReplySaysTheCallFailed(t *testing.T) {
	replies := map[string]interface{}{
		"ApiEndpoint":   DefaultEndpoint,
		"GetCurrentOrg": Organization{OrganizationFields: OrganizationFields{Guid: DefaultOrgGuid, Name: DefaultOrgName}},
	}
	for method, reply := range replies {
		size := len(gobAnswer(rpc.Request{ServiceMethod: "CliRpcCmd." + method}, reply))
		for cut := 0; cut < size; cut += 5 {
			bh, port := startBrokenHost(t, method, func(req rpc.Request) []byte { return gobAnswer(req, reply)[:cut] })
			res := NewRunner(t, port, nil).Kx()
			prefix := "Err: cf host call CliRpcCmd." + method + ": "
			if res.Status != 1 || !strings.HasPrefix(res.Stdout, prefix) || strings.Count(res.Stdout, "\n") != 1 || res.Stderr != "" {
				t.Errorf("%s cut after %d of %d bytes: status %d, stdout %q, stderr %q", method, cut, size,
					res.Status, res.Stdout, res.Stderr)
			}
			if m := bh.Methods(); len(m) == 0 || m[len(m)-1] != method {
				t.Errorf("%s cut after %d bytes: host calls %q", method, cut, m)
			}
		}
	}
}
