// The plug-in binary: the cf host runs it as `kx PORT ...`; started by hand (no port first) it
// validates profiles and tells its version.
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "host/plugin.h"
#include "platform/output.h"
#include "platform/process.h"
#include "plugin/fd_output.h"
#include "plugin/http_client.h"
#include "plugin/kx_cli.h"
#include "plugin/console.h"

int main(int argc, char** argv) {
  // Before anything is opened, so that no socket takes the place of a closed stdout.
  platform::ReserveStandardDescriptors();
  // A closed pipe on stdout must end in a write error, not a signal.
  platform::IgnoreBrokenPipe();
  std::vector<std::string> args = platform::Arguments(argc, argv);
  plugin::FdOutput stdout_buffer(platform::kStdoutFd);
  std::ostream out(&stdout_buffer);
  plugin::Console console(out, std::cerr, plugin::Console::ColorFromEnvironment(),
                      plugin::Console::StdoutIsTerminal());
  plugin::CurlSender sender;
  plugin::KestrixCmd cmd(console, sender);
  int status = host::Start(args, cmd, out);
  out.flush();
  // Output that never arrived is a failure, whatever the command itself made of it.
  if (stdout_buffer.error() != 0 || !out) {
    std::cerr << "kx: cannot write standard output";
    if (stdout_buffer.error() != 0) std::cerr << ": " << std::strerror(stdout_buffer.error());
    std::cerr << std::endl;
    status = 1;
  }
  std::cerr.flush();
  return status;
}
