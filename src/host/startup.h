// Start-up of a plug-in process as the cf host runs it: PLUGIN PORT [SendMetadata | args...];
// a start whose first argument is no port is the plug-in's own affair.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "host/cli_connection.h"

namespace host {

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual PluginMetadata GetMetadata() = 0;
  // One command run; returns the process exit status.
  virtual int Run(CliConnection& cli, const std::vector<std::string>& args) = 0;
  // A start by hand, without the host (the whole argument list, the program first); returns
  // the exit status.
  virtual int RunWithoutHost(const std::vector<std::string>& argv) = 0;
  // A text from outside (a host's error, a file name) as the plug-in's output shows it: the
  // start-up's own messages take the same path as everything Run prints.
  virtual std::string Shown(std::string_view text) const = 0;
};

// Without a port first, calls RunWithoutHost and nothing else; otherwise checks the host port,
// answers a metadata request or calls Run. Returns the exit status. Messages of its own
// (unreachable host, failed metadata call) go to `out`, through plugin.Shown. Memory that runs
// out anywhere inside, the plug-in's calls included, ends it with common::kNotEnoughMemory on
// `out` and status 1.
int Start(const std::vector<std::string>& argv, Plugin& plugin, std::ostream& out);

}  // namespace host
