// The start-up benchmark's driver: a fake cf host on net/rpc that notes when each connection
// arrives and when its answer leaves, and the runner that starts the programs in turn.
//
//	driver record -kx KX -out DIR
//	    runs `KX PORT kx` once and writes DIR/replay.h: every connection's request bytes, the
//	    length of the host's answer and kx's output, for the C floor program.
//	driver bench -n N -kx KX -go GOCLIENT -floor FLOOR
//	    runs the three N times each, interleaved, checks that they print the same text, and
//	    prints medians of the whole run and of its parts.
package main

import (
	"bytes"
	"errors"
	"flag"
	"fmt"
	"net"
	"net/rpc"
	"os"
	"os/exec"
	"path/filepath"
	"sort"
	"strconv"
	"strings"
	"sync"
	"time"

	"hostrecords"
)

// CliRpcCmd answers the calls of a command run with a complete login context.
type CliRpcCmd struct{}

func (CliRpcCmd) ApiEndpoint(_ string, r *string) error { *r = "https://api.bench.example"; return nil }
func (CliRpcCmd) IsLoggedIn(_ string, r *bool) error    { *r = true; return nil }
func (CliRpcCmd) AccessToken(_ string, r *string) error { *r = "bearer bench-token"; return nil }
func (CliRpcCmd) GetCurrentOrg(_ string, r *hostrecords.Organization) error {
	r.Guid, r.Name = "6f5c1a2e-0000-4000-8000-00000000000a", "bench-org"
	return nil
}
func (CliRpcCmd) GetCurrentSpace(_ string, r *hostrecords.Space) error {
	r.Guid, r.Name = "6f5c1a2e-0000-4000-8000-00000000000b", "bench-space"
	return nil
}

// connLog is what one connection did, as the host saw it.
type connLog struct {
	accepted  time.Time
	lastReply time.Time
	request   bytes.Buffer
	replied   int
	closed    bool
}

type recorder struct {
	mu    sync.Mutex
	conns []*connLog
}

func (r *recorder) reset() { r.mu.Lock(); r.conns = nil; r.mu.Unlock() }

func (r *recorder) snapshot(want int, patience time.Duration) []*connLog {
	deadline := time.Now().Add(patience)
	for {
		r.mu.Lock()
		closed := 0
		for _, c := range r.conns {
			if c.closed {
				closed++
			}
		}
		if closed >= want || time.Now().After(deadline) {
			out := append([]*connLog(nil), r.conns...)
			r.mu.Unlock()
			return out
		}
		r.mu.Unlock()
		time.Sleep(time.Millisecond)
	}
}

type loggedConn struct {
	net.Conn
	rec *recorder
	log *connLog
}

func (c *loggedConn) Read(p []byte) (int, error) {
	n, err := c.Conn.Read(p)
	c.rec.mu.Lock()
	c.log.request.Write(p[:n])
	c.rec.mu.Unlock()
	return n, err
}

func (c *loggedConn) Write(p []byte) (int, error) {
	n, err := c.Conn.Write(p)
	c.rec.mu.Lock()
	c.log.replied += n
	c.log.lastReply = time.Now()
	c.rec.mu.Unlock()
	return n, err
}

func (c *loggedConn) Close() error {
	c.rec.mu.Lock()
	c.log.closed = true
	c.rec.mu.Unlock()
	return c.Conn.Close()
}

func startHost() (int, *recorder) {
	server := rpc.NewServer()
	if err := server.Register(CliRpcCmd{}); err != nil {
		fail(err)
	}
	ln, err := net.Listen("tcp", "127.0.0.1:0")
	if err != nil {
		fail(err)
	}
	rec := &recorder{}
	go func() {
		for {
			c, err := ln.Accept()
			if err != nil {
				return
			}
			log := &connLog{accepted: time.Now()}
			rec.mu.Lock()
			rec.conns = append(rec.conns, log)
			rec.mu.Unlock()
			go server.ServeConn(&loggedConn{Conn: c, rec: rec, log: log})
		}
	}()
	return ln.Addr().(*net.TCPAddr).Port, rec
}

// run is one timed run: the whole of it and its three parts.
type run struct {
	total, toConnect, roundTrips, exit time.Duration
	stdout                             string
	conns                              []*connLog
}

// runOnce runs argv[0] PORT argv[1:]... against the host.
func runOnce(rec *recorder, port int, argv []string, wantConns int) run {
	rec.reset()
	args := append([]string{strconv.Itoa(port)}, argv[1:]...)
	cmd := exec.Command(argv[0], args...)
	var out bytes.Buffer
	cmd.Stdout = &out
	cmd.Stderr = os.Stderr
	cmd.Env = []string{"PATH=/usr/bin:/bin", "HOME=/nonexistent"}
	start := time.Now()
	err := cmd.Run()
	end := time.Now()
	var exitErr *exec.ExitError
	if err != nil && !errors.As(err, &exitErr) {
		fail(err)
	}
	if err != nil {
		fail(fmt.Errorf("%s: %v\n%s", argv[0], err, out.String()))
	}
	conns := rec.snapshot(wantConns, time.Second)
	r := run{total: end.Sub(start), stdout: out.String(), conns: conns}
	if len(conns) > 0 {
		last := conns[0].accepted
		for _, c := range conns {
			if c.lastReply.After(last) {
				last = c.lastReply
			}
		}
		r.toConnect = conns[0].accepted.Sub(start)
		r.roundTrips = last.Sub(conns[0].accepted)
		r.exit = end.Sub(last)
	}
	return r
}

func cString(b []byte) string {
	var s strings.Builder
	s.WriteByte('"')
	for _, c := range b {
		fmt.Fprintf(&s, "\\x%02x", c)
	}
	s.WriteByte('"')
	return s.String()
}

func record(kx, outDir string) {
	port, rec := startHost()
	r := runOnce(rec, port, []string{kx, "kx"}, 7)
	var h strings.Builder
	h.WriteString("// Written by bench/startup/driver record: what kx sent on each connection, the length\n")
	h.WriteString("// of the host's answer, and what kx printed.\n")
	fmt.Fprintf(&h, "#define CONNECTIONS %d\n", len(r.conns))
	h.WriteString("static const struct { const char* request; unsigned request_len; unsigned reply_len; } kConns[] = {\n")
	for _, c := range r.conns {
		fmt.Fprintf(&h, "  {%s, %d, %d},\n", cString(c.request.Bytes()), c.request.Len(), c.replied)
	}
	h.WriteString("};\n")
	fmt.Fprintf(&h, "static const char kText[] = %s;\n", cString([]byte(r.stdout)))
	fmt.Fprintf(&h, "static const unsigned kTextLen = %d;\n", len(r.stdout))
	if err := os.WriteFile(filepath.Join(outDir, "replay.h"), []byte(h.String()), 0o644); err != nil {
		fail(err)
	}
	fmt.Printf("recorded %d connections of %s\n", len(r.conns), kx)
}

func median(ds []time.Duration) time.Duration {
	s := append([]time.Duration(nil), ds...)
	sort.Slice(s, func(i, j int) bool { return s[i] < s[j] })
	if len(s) == 0 {
		return 0
	}
	if len(s)%2 == 1 {
		return s[len(s)/2]
	}
	return (s[len(s)/2-1] + s[len(s)/2]) / 2
}

func ms(d time.Duration) string { return fmt.Sprintf("%7.2f", float64(d.Microseconds())/1000) }

func bench(n int, programs [][]string, names []string) {
	port, rec := startHost()
	runs := make([][]run, len(programs))
	var want string
	for i := 0; i < n+1; i++ { // the first round warms the caches and is not counted
		for p, argv := range programs {
			r := runOnce(rec, port, argv, 7)
			if want == "" {
				want = r.stdout
			}
			if r.stdout != want {
				fail(fmt.Errorf("%s printed %q, not %q", names[p], r.stdout, want))
			}
			if len(r.conns) != 7 {
				fail(fmt.Errorf("%s made %d connections, not 7", names[p], len(r.conns)))
			}
			if i > 0 {
				runs[p] = append(runs[p], r)
			}
		}
	}
	fmt.Printf("medians of %d interleaved runs each, in ms (7 host connections, then the usage)\n", n)
	fmt.Printf("%-26s %7s %9s %9s %7s\n", "", "total", "to 1st", "host", "exit")
	fmt.Printf("%-26s %7s %9s %9s %7s\n", "", "", "connect", "calls", "")
	totals := make([]time.Duration, len(programs))
	for p := range programs {
		var total, conn, trips, exit []time.Duration
		for _, r := range runs[p] {
			total = append(total, r.total)
			conn = append(conn, r.toConnect)
			trips = append(trips, r.roundTrips)
			exit = append(exit, r.exit)
		}
		totals[p] = median(total)
		fmt.Printf("%-26s %s %9s %9s %s\n", names[p], ms(totals[p]), ms(median(conn)), ms(median(trips)), ms(median(exit)))
	}
	ratio := func(a, b time.Duration) float64 { return float64(a) / float64(b) }
	fmt.Printf("kx / floor:     %.2f  (goal <= 1.3)\n", ratio(totals[0], totals[2]))
	fmt.Printf("kx / Go client: %.2f  (goal <= 0.4)\n", ratio(totals[0], totals[1]))
}

func fail(err error) {
	fmt.Fprintln(os.Stderr, "driver:", err)
	os.Exit(1)
}

func main() {
	if len(os.Args) < 2 {
		fail(errors.New("usage: driver record|bench ..."))
	}
	fs := flag.NewFlagSet(os.Args[1], flag.ExitOnError)
	kx := fs.String("kx", "", "the kx binary")
	goClient := fs.String("go", "", "the Go client")
	floor := fs.String("floor", "", "the floor program")
	out := fs.String("out", ".", "where record writes replay.h")
	n := fs.Int("n", 50, "runs of each program")
	fs.Parse(os.Args[2:])
	switch os.Args[1] {
	case "record":
		record(*kx, *out)
	case "bench":
		bench(*n, [][]string{{*kx, "kx"}, {*goClient}, {*floor}},
			[]string{"kx (static), no group word", "Go net/rpc client", "floor (static C replay)"})
	default:
		fail(fmt.Errorf("unknown mode %q", os.Args[1]))
	}
}
