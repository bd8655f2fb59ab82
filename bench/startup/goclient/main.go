// A Go plug-in reduced to what `kx PORT kx` does: check the host's port, make the six host
// calls of a command with a login context, each on a connection of its own, and print the
// usage. It is the yardstick of the start-up benchmark.
package main

import (
	"fmt"
	"net"
	"net/rpc"
	"os"

	"hostrecords"
)

const usage = "cf kx [COMMAND OPTIONS] [ARGUMENTS...]\n" +
	"\n" +
	"Available Commands:\n" +
	"   setting       Manage Service Providers' settings.\n" +
	"   profile       Manage Upstream Service profiles.\n" +
	"   loglevel      Manage Upstream Service Log Level.\n" +
	"   trail         Manage Upstream Service Log Events.\n" +
	"\n" +
	"Use \"cf kx help [command]\" for more information about a command.\n"

func main() {
	addr := "127.0.0.1:" + os.Args[1]
	conn, err := net.Dial("tcp", addr)
	if err != nil {
		fmt.Println(err)
		os.Exit(1)
	}
	conn.Close()
	call := func(method string, reply interface{}) {
		client, err := rpc.Dial("tcp", addr)
		if err == nil {
			err = client.Call("CliRpcCmd."+method, "", reply)
			client.Close()
		}
		if err != nil {
			fmt.Println(err)
			os.Exit(1)
		}
	}
	var endpoint, token string
	var loggedIn bool
	var org hostrecords.Organization
	var space hostrecords.Space
	call("ApiEndpoint", &endpoint)
	call("IsLoggedIn", &loggedIn)
	call("GetCurrentOrg", &org)
	call("GetCurrentOrg", &org)
	call("GetCurrentSpace", &space)
	call("AccessToken", &token)
	os.Stdout.WriteString(usage)
}
