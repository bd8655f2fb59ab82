// The fake cf host: a net/rpc server registered as "CliRpcCmd", speaking the host's own
// protocol (Go's net/rpc with gob). It answers from fields that a test sets before running
// the binary, and records every call in order.
package e2e

import (
	"errors"
	"fmt"
	"net"
	"net/rpc"
	"strconv"
	"sync"
	"testing"
)

// The default login context of a fake host.
const (
	DefaultEndpoint  = "https://api.e2e.veltra.example"
	DefaultToken     = "bearer tok-e2e-4f2a9c"
	DefaultOrgGuid   = "0a6e5f7c-1b2d-4e3f-8a9b-0c1d2e3f4a5b"
	DefaultOrgName   = "e2e-org"
	DefaultSpaceGuid = "7d8e9f0a-2b3c-4d5e-9f6a-1b2c3d4e5f60"
	DefaultSpaceName = "dev"
	OtherSpaceGuid   = "c1d2e3f4-a5b6-4c7d-8e9f-a0b1c2d3e4f5"
	OtherSpaceName   = "staging"
	DefaultUsername  = "e2e-user"
)

// Call is one host call as received: the method without "CliRpcCmd." and its argument.
type Call struct {
	Method string
	Arg    interface{}
}

// Host is a fake cf host. Set its answer fields before running the binary (not during a
// run); read what it received with Calls, Methods and Metadata afterwards.
type Host struct {
	Endpoint       string
	LoggedIn       bool
	Org            Organization
	CurrentSpace   Space
	Token          string
	Username       string
	Spaces         []GetSpace_Model // known to GetSpace, looked up by Name
	AcceptMetadata bool             // the reply of SetPluginMetadata
	MinVersionOK   bool             // the reply of IsMinCliVersion

	// Errors makes a method fail with the given text (key: method without "CliRpcCmd.").
	Errors map[string]string

	// Hook, when set, sees every reply after the default answer is filled in and may change
	// it or return an error; nth counts the calls of that method from 1.
	Hook func(method string, nth int, reply interface{}) error

	Port int // where the host listens

	mu          sync.Mutex
	calls       []Call
	metadata    []PluginMetadata
	connections int
	listener    net.Listener
}

// StartHost starts a fake host with a complete login context on 127.0.0.1:0.
func StartHost(t *testing.T) *Host {
	t.Helper()
	return StartHostAt(t, "127.0.0.1:0")
}

// StartHostAt starts a fake host listening at addr (for tests that reserve a port first).
func StartHostAt(t *testing.T, addr string) *Host {
	t.Helper()
	h := NewHost()
	ln, err := net.Listen("tcp", addr)
	if err != nil {
		t.Fatalf("fake host: listen %s: %v", addr, err)
	}
	h.serve(ln)
	t.Cleanup(h.Close)
	return h
}

// NewHost returns a host with the default login context that does not listen yet.
func NewHost() *Host {
	return &Host{
		Endpoint:     DefaultEndpoint,
		LoggedIn:     true,
		Org:          Organization{OrganizationFields: OrganizationFields{Guid: DefaultOrgGuid, Name: DefaultOrgName}},
		CurrentSpace: Space{SpaceFields: SpaceFields{Guid: DefaultSpaceGuid, Name: DefaultSpaceName}},
		Token:        DefaultToken,
		Username:     DefaultUsername,
		Spaces: []GetSpace_Model{
			{GetSpaces_Model: GetSpaces_Model{Guid: DefaultSpaceGuid, Name: DefaultSpaceName},
				Organization: GetSpace_Orgs{Guid: DefaultOrgGuid, Name: DefaultOrgName}},
			{GetSpaces_Model: GetSpaces_Model{Guid: OtherSpaceGuid, Name: OtherSpaceName},
				Organization: GetSpace_Orgs{Guid: DefaultOrgGuid, Name: DefaultOrgName}},
		},
		AcceptMetadata: true,
		MinVersionOK:   true,
		Errors:         map[string]string{},
	}
}

func (h *Host) serve(ln net.Listener) {
	server := rpc.NewServer()
	if err := server.RegisterName("CliRpcCmd", &rpcHost{h}); err != nil {
		panic(err) // a programming error in this file
	}
	h.listener = ln
	h.Port = ln.Addr().(*net.TCPAddr).Port
	go func() {
		for {
			conn, err := ln.Accept()
			if err != nil {
				return
			}
			h.mu.Lock()
			h.connections++
			h.mu.Unlock()
			go server.ServeConn(conn)
		}
	}()
}

// Close stops listening; later connections are refused.
func (h *Host) Close() { h.listener.Close() }

// PortArg is the port as the first argument of the binary.
func (h *Host) PortArg() string { return strconv.Itoa(h.Port) }

// Calls returns every call received so far, in order.
func (h *Host) Calls() []Call {
	h.mu.Lock()
	defer h.mu.Unlock()
	return append([]Call(nil), h.calls...)
}

// Methods returns the method names of Calls, in order.
func (h *Host) Methods() []string {
	var names []string
	for _, c := range h.Calls() {
		names = append(names, c.Method)
	}
	return names
}

// Metadata returns every metadata record received by SetPluginMetadata.
func (h *Host) Metadata() []PluginMetadata {
	h.mu.Lock()
	defer h.mu.Unlock()
	return append([]PluginMetadata(nil), h.metadata...)
}

// Connections counts accepted TCP connections (the start-up port check opens one too).
func (h *Host) Connections() int {
	h.mu.Lock()
	defer h.mu.Unlock()
	return h.connections
}

// barrier orders the test's field writes before the server's reads (see Runner.run).
func (h *Host) barrier() {
	h.mu.Lock()
	h.mu.Unlock()
}

// answer records a call, then fills the reply through fill unless the method is set to fail,
// and finally passes it to Hook.
func (h *Host) answer(method string, arg interface{}, reply interface{}, fill func()) error {
	h.mu.Lock()
	h.calls = append(h.calls, Call{Method: method, Arg: arg})
	nth := 0
	for _, c := range h.calls {
		if c.Method == method {
			nth++
		}
	}
	failure, fails := h.Errors[method]
	if !fails {
		fill()
	}
	hook := h.Hook
	h.mu.Unlock()
	if fails {
		return errors.New(failure)
	}
	if hook != nil {
		return hook(method, nth, reply)
	}
	return nil
}

// rpcHost carries the RPC methods, so that Host's own helpers are not offered to net/rpc.
type rpcHost struct{ h *Host }

func (r *rpcHost) SetPluginMetadata(md PluginMetadata, reply *bool) error {
	return r.h.answer("SetPluginMetadata", md, reply, func() {
		r.h.metadata = append(r.h.metadata, md)
		*reply = r.h.AcceptMetadata
	})
}

func (r *rpcHost) IsMinCliVersion(version string, reply *bool) error {
	return r.h.answer("IsMinCliVersion", version, reply, func() { *reply = r.h.MinVersionOK })
}

func (r *rpcHost) ApiEndpoint(arg string, reply *string) error {
	return r.h.answer("ApiEndpoint", arg, reply, func() { *reply = r.h.Endpoint })
}

func (r *rpcHost) IsLoggedIn(arg string, reply *bool) error {
	return r.h.answer("IsLoggedIn", arg, reply, func() { *reply = r.h.LoggedIn })
}

func (r *rpcHost) GetCurrentOrg(arg string, reply *Organization) error {
	return r.h.answer("GetCurrentOrg", arg, reply, func() { *reply = r.h.Org })
}

func (r *rpcHost) GetCurrentSpace(arg string, reply *Space) error {
	return r.h.answer("GetCurrentSpace", arg, reply, func() { *reply = r.h.CurrentSpace })
}

func (r *rpcHost) AccessToken(arg string, reply *string) error {
	return r.h.answer("AccessToken", arg, reply, func() { *reply = r.h.Token })
}

func (r *rpcHost) Username(arg string, reply *string) error {
	return r.h.answer("Username", arg, reply, func() { *reply = r.h.Username })
}

func (r *rpcHost) HasSpace(arg string, reply *bool) error {
	return r.h.answer("HasSpace", arg, reply, func() {
		*reply = r.h.CurrentSpace.Guid != ""
	})
}

func (r *rpcHost) GetSpace(name string, reply *GetSpace_Model) error {
	found := false
	err := r.h.answer("GetSpace", name, reply, func() {
		for _, s := range r.h.Spaces {
			if s.Name == name {
				*reply = s
				found = true
				return
			}
		}
	})
	if err == nil && !found && reply.Guid == "" {
		return fmt.Errorf("Space %s not found", name)
	}
	return err
}
