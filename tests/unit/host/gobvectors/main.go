// Command gobvectors writes gob streams made by Go's own encoding/gob and net/rpc, with the
// values they hold, for the C++ codec tests; and checks the streams our encoder writes.
//
// From tests/unit/host/gobvectors:
//
//	GOFLAGS=-mod=mod GOPROXY=off go run . -write   # rewrite ../data/gob_vectors.txt
//	GOFLAGS=-mod=mod GOPROXY=off go run .          # check the committed files
//
// gob_vectors.txt has one stream a line: NAME, TAB, the stream in hex, then for each value on
// the stream a TAB and the value rendered as render.go describes. Go writes map entries in
// random order, so a rewrite changes bytes but not renders; the check decodes every
// committed stream with Go and compares the renders.
//
// kx_metadata.hex is what the C++ encoder writes for a SetPluginMetadata request (the test
// gob_encoder_test.cpp compares its output with it); the check feeds it to a real net/rpc
// server and compares the record the host receives.
package main

import (
	. "hostrecords"

	"bufio"
	"bytes"
	"encoding/gob"
	"encoding/hex"
	"flag"
	"fmt"
	"net"
	"net/rpc"
	"os"
	"path/filepath"
	"reflect"
	"strings"
	"sync"
)

type vector struct {
	name   string
	values []interface{}
	// raw, when set, is a stream captured from net/rpc instead of encoded here.
	raw []byte
}

func main() {
	write := flag.Bool("write", false, "rewrite the vectors instead of checking them")
	dir := flag.String("data", "../data", "the test data folder")
	flag.Parse()
	registerTypes()
	vectors := append(valueVectors(), rpcVectors()...)
	path := filepath.Join(*dir, "gob_vectors.txt")
	var err error
	if *write {
		err = writeVectors(path, vectors)
	} else {
		err = checkVectors(path, vectors)
	}
	if err == nil {
		err = checkMetadata(filepath.Join(*dir, "kx_metadata.hex"))
	}
	if err != nil {
		fmt.Fprintln(os.Stderr, "gobvectors:", err)
		os.Exit(1)
	}
	fmt.Println("gobvectors: ok")
}

func renders(values []interface{}) []string {
	var out []string
	for _, v := range values {
		out = append(out, render(reflect.ValueOf(v)))
	}
	return out
}

func encode(values []interface{}) []byte {
	var buf bytes.Buffer
	enc := gob.NewEncoder(&buf)
	for _, v := range values {
		if err := enc.Encode(v); err != nil {
			panic(fmt.Sprintf("encoding %T: %v", v, err))
		}
	}
	return buf.Bytes()
}

func writeVectors(path string, vectors []vector) error {
	var sb strings.Builder
	for _, v := range vectors {
		data := v.raw
		if data == nil {
			data = encode(v.values)
		}
		fields := append([]string{v.name, hex.EncodeToString(data)}, renders(v.values)...)
		sb.WriteString(strings.Join(fields, "\t") + "\n")
	}
	return os.WriteFile(path, []byte(sb.String()), 0o644)
}

// checkVectors decodes each committed stream with Go into fresh values of the vector's types
// and compares the renders with both the committed ones and the vector's own values.
func checkVectors(path string, vectors []vector) error {
	text, err := os.ReadFile(path)
	if err != nil {
		return err
	}
	committed := map[string][]string{}
	for _, line := range strings.Split(strings.TrimRight(string(text), "\n"), "\n") {
		fields := strings.Split(line, "\t")
		committed[fields[0]] = fields[1:]
	}
	if len(committed) != len(vectors) {
		return fmt.Errorf("%s has %d streams, the generator makes %d: rewrite with -write", path, len(committed), len(vectors))
	}
	for _, v := range vectors {
		fields, ok := committed[v.name]
		if !ok {
			return fmt.Errorf("%s: not in %s", v.name, path)
		}
		data, err := hex.DecodeString(fields[0])
		if err != nil {
			return fmt.Errorf("%s: %v", v.name, err)
		}
		want := renders(v.values)
		if strings.Join(fields[1:], "\t") != strings.Join(want, "\t") {
			return fmt.Errorf("%s: committed renders differ from the values: rewrite with -write", v.name)
		}
		dec := gob.NewDecoder(bytes.NewReader(data))
		for i, value := range v.values {
			fresh := reflect.New(reflect.TypeOf(value))
			if err := dec.Decode(fresh.Interface()); err != nil {
				return fmt.Errorf("%s: value %d: %v", v.name, i, err)
			}
			if got := render(fresh.Elem()); got != want[i] {
				return fmt.Errorf("%s: value %d decodes to %s, want %s", v.name, i, got, want[i])
			}
		}
	}
	return nil
}

// recorder keeps what is written to a connection.
type recorder struct {
	net.Conn
	mu  sync.Mutex
	buf bytes.Buffer
}

func (r *recorder) Write(p []byte) (int, error) {
	r.mu.Lock()
	r.buf.Write(p)
	r.mu.Unlock()
	return r.Conn.Write(p)
}

func (r *recorder) bytes() []byte {
	r.mu.Lock()
	defer r.mu.Unlock()
	return append([]byte(nil), r.buf.Bytes()...)
}

type call struct {
	method string
	arg    interface{}
	reply  interface{}
}

// capture runs the calls through a real net/rpc client and server and returns the bytes
// each side wrote, with the values on those streams.
func capture(calls []call) (request, response []byte, sent, answered []interface{}) {
	clientEnd, serverEnd := net.Pipe()
	server := rpc.NewServer()
	host := &Host{Org: sampleOrg()}
	if err := server.RegisterName("CliRpcCmd", host); err != nil {
		panic(err)
	}
	serverRec := &recorder{Conn: serverEnd}
	clientRec := &recorder{Conn: clientEnd}
	done := make(chan struct{})
	go func() { server.ServeConn(serverRec); close(done) }()
	client := rpc.NewClient(clientRec)
	for seq, c := range calls {
		err := client.Call("CliRpcCmd."+c.method, c.arg, c.reply)
		sent = append(sent, rpc.Request{ServiceMethod: "CliRpcCmd." + c.method, Seq: uint64(seq)}, c.arg)
		header := rpc.Response{ServiceMethod: "CliRpcCmd." + c.method, Seq: uint64(seq)}
		if err != nil {
			header.Error = err.Error()
			answered = append(answered, header, struct{}{})
		} else {
			answered = append(answered, header, reflect.ValueOf(c.reply).Elem().Interface())
		}
	}
	client.Close()
	<-done
	return clientRec.bytes(), serverRec.bytes(), sent, answered
}

func rpcVectors() []vector {
	var out []vector
	add := func(name string, calls ...call) {
		req, resp, sent, answered := capture(calls)
		out = append(out, vector{name: name + "_request", raw: req, values: sent},
			vector{name: name + "_response", raw: resp, values: answered})
	}
	add("rpc_api_endpoint", call{"ApiEndpoint", "", new(string)})
	add("rpc_is_logged_in_false", call{"IsLoggedIn", "", new(bool)})
	add("rpc_current_org", call{"GetCurrentOrg", "", new(Organization)})
	add("rpc_error", call{"AccessToken", "", new(string)})
	add("rpc_two_calls", call{"GetCurrentOrg", "", new(Organization)}, call{"GetCurrentOrg", "", new(Organization)})
	return out
}

// checkMetadata runs the C++ encoder's request through a real net/rpc server.
func checkMetadata(path string) error {
	text, err := os.ReadFile(path)
	if err != nil {
		return err
	}
	data, err := hex.DecodeString(strings.TrimSpace(string(text)))
	if err != nil {
		return fmt.Errorf("%s: %v", path, err)
	}
	clientEnd, serverEnd := net.Pipe()
	server := rpc.NewServer()
	host := &Host{}
	if err := server.RegisterName("CliRpcCmd", host); err != nil {
		return err
	}
	done := make(chan struct{})
	go func() { server.ServeConn(serverEnd); close(done) }()
	go func() { clientEnd.Write(data) }()
	dec := gob.NewDecoder(bufio.NewReader(clientEnd))
	var header rpc.Response
	var accepted bool
	if err := dec.Decode(&header); err != nil {
		return fmt.Errorf("%s: reading the response: %v", path, err)
	}
	if header.Error != "" {
		return fmt.Errorf("%s: the host answered with the error %q", path, header.Error)
	}
	if err := dec.Decode(&accepted); err != nil || !accepted {
		return fmt.Errorf("%s: reply %v, %v", path, accepted, err)
	}
	clientEnd.Close()
	<-done
	if len(host.Received) != 1 || !reflect.DeepEqual(host.Received[0], expectedMetadata()) {
		return fmt.Errorf("%s: the host received %#v, want %#v", path, host.Received, expectedMetadata())
	}
	if header.ServiceMethod != "CliRpcCmd.SetPluginMetadata" || header.Seq != 0 {
		return fmt.Errorf("%s: answered %q seq %d", path, header.ServiceMethod, header.Seq)
	}
	return nil
}

// expectedMetadata is the record gob_encoder_test.cpp encodes into kx_metadata.hex.
func expectedMetadata() PluginMetadata {
	return PluginMetadata{
		Name:          "kx-test",
		Version:       VersionType{Major: 1, Minor: 2, Build: 3},
		MinCliVersion: VersionType{Major: 6, Minor: 7, Build: 0},
		Commands: []Command{
			{Name: "kx", HelpText: "Help text.", UsageDetails: Usage{
				Usage: "cf kx [COMMAND]\n\n   setting",
				Options: map[string]string{
					"-verbose|-v": "Print verbose debug information.",
					"-help|-h":    "Help usage of this command.",
				}}},
			{Name: "second", Alias: "s", UsageDetails: Usage{Options: map[string]string{}}},
		},
	}
}
