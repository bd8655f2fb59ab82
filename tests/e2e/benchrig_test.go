// A long-running rig for bench/command_speed.sh: not a test of its own.
package e2e

import (
	"fmt"
	"os"
	"testing"
	"time"
)

// TestBenchRig serves a fake host, the service (also under the production UK name) and a
// CONNECT proxy while the file named by KX_BENCH_RIG exists; it writes their addresses into
// that file first. Without KX_BENCH_RIG it is skipped.
func TestBenchRig(t *testing.T) {
	path := os.Getenv("KX_BENCH_RIG")
	if path == "" {
		t.Skip("KX_BENCH_RIG is not set: only bench/command_speed.sh runs this")
	}
	g := NewRig(t, ProductionUKHost)
	p := StartProxy(t, g.Service)
	g.Service.Handle("GET", "/v2/setting", Answer{Body: `[{"space":"` + DefaultSpaceGuid + `","rate":10}]`})
	info := fmt.Sprintf("PORT=%d\nCA=%s\nPROXY=%s\nSERVICE=%s\nTOKEN='%s'\nSPACE=%s\n",
		g.Host.Port, g.Service.CAFile, p.URL, g.Service.URL, DefaultToken, DefaultSpaceGuid)
	if err := os.WriteFile(path+".tmp", []byte(info), 0o644); err != nil {
		t.Fatal(err)
	}
	if err := os.Rename(path+".tmp", path); err != nil {
		t.Fatal(err)
	}
	for deadline := time.Now().Add(time.Hour); time.Now().Before(deadline); time.Sleep(100 * time.Millisecond) {
		if _, err := os.Stat(path); err != nil {
			return
		}
	}
}
