// A cf plug-in written the usual way in Go, with cf's own plugin package, that does what
// `cf kx setting list` does: the six host calls of kx's login check, one HTTPS GET of
// KX_SERVICE_URL/v2/setting with kx's four headers, and the answer printed re-indented.
// Its command is `kxgo`; bench/cf_speed.sh builds it against the cf CLI's source.
package main

import (
	"bytes"
	"encoding/json"
	"fmt"
	"io"
	"net/http"
	"os"
	"strings"

	"code.cloudfoundry.org/cli/v8/plugin"
)

type kxGo struct{}

func (kxGo) GetMetadata() plugin.PluginMetadata {
	return plugin.PluginMetadata{
		Name:    "kxgo-bench",
		Version: plugin.VersionType{Major: 1},
		Commands: []plugin.Command{{
			Name:     "kxgo",
			HelpText: "what cf kx setting list does, in Go (benchmark)",
		}},
	}
}

func fail(format string, args ...any) {
	fmt.Printf(format+"\n", args...)
	os.Exit(1)
}

func (kxGo) Run(cli plugin.CliConnection, args []string) {
	if len(args) > 0 && args[0] == "CLI-MESSAGE-UNINSTALL" {
		return
	}
	if _, err := cli.ApiEndpoint(); err != nil {
		fail("Cannot continue. Is your API endpoint set?")
	}
	if in, err := cli.IsLoggedIn(); err != nil || !in {
		fail("Not logged in. Use 'cf login' to log in.")
	}
	if org, err := cli.GetCurrentOrg(); err != nil || org.Guid == "" {
		fail("No org targeted, use 'cf target -o ORG'")
	}
	// kx asks for the org a second time, to keep it: so does this.
	if _, err := cli.GetCurrentOrg(); err != nil {
		fail("Err: %v", err)
	}
	space, err := cli.GetCurrentSpace()
	if err != nil || space.Guid == "" {
		fail("No space targeted, use 'cf target -s SPACE'")
	}
	token, err := cli.AccessToken()
	if err != nil {
		fail("Err: %v", err)
	}
	req, err := http.NewRequest("GET", strings.TrimSuffix(os.Getenv("KX_SERVICE_URL"), "/")+"/v2/setting", nil)
	if err != nil {
		fail("FAILED\n%v", err)
	}
	req.Close = true
	req.Header.Set("Content-Type", "application/json")
	req.Header.Set("X-Auth-Token", token)
	req.Header.Set("X-Auth-Project-Id", space.Guid)
	resp, err := http.DefaultClient.Do(req)
	if err != nil {
		fail("FAILED\n%v", err)
	}
	body, err := io.ReadAll(resp.Body)
	resp.Body.Close()
	if err != nil || resp.StatusCode != http.StatusOK {
		fail("FAILED\nFailed: %s", body)
	}
	var out bytes.Buffer
	if err := json.Indent(&out, body, "", "  "); err != nil {
		fail("FAILED\n%v", err)
	}
	out.WriteByte('\n')
	os.Stdout.Write(out.Bytes())
}

func main() { plugin.Start(kxGo{}) }
