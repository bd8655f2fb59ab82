// Start-up of a plug-in process as the cf host runs it: PLUGIN PORT [SendMetadata | args...].
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "host/cli_connection.h"

namespace host {

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual PluginMetadata GetMetadata() = 0;
  // One command run; returns the process exit status.
  virtual int Run(CliConnection& cli, const std::vector<std::string>& args) = 0;
};

// Checks the host port, answers a metadata request or calls Run; returns the exit status.
// Messages of its own (unreachable host, failed metadata call, no port) go to `out`.
int Start(const std::vector<std::string>& argv, Plugin& plugin, std::ostream& out);

}  // namespace host
