// The floor: a cf plug-in, written with cf's own plugin package, that does nothing. What cf
// costs to start any plug-in; the benchmark counts kx and the Go plug-in above it.
package main

import "code.cloudfoundry.org/cli/v8/plugin"

type nothing struct{}

func (nothing) GetMetadata() plugin.PluginMetadata {
	return plugin.PluginMetadata{
		Name:     "nothing-bench",
		Version:  plugin.VersionType{Major: 1},
		Commands: []plugin.Command{{Name: "nothing", HelpText: "does nothing (benchmark floor)"}},
	}
}

func (nothing) Run(plugin.CliConnection, []string) {}

func main() { plugin.Start(nothing{}) }
