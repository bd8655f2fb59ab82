// The plug-in binary: the cf host runs it as `kx PORT ...`.
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "host/plugin.h"
#include "plugin/http_client.h"
#include "plugin/kx_cli.h"
#include "plugin/utils.h"

int main(int argc, char** argv) {
  // A closed pipe on stdout must end in a write error, not a signal.
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> args(argv, argv + argc);
  kx::Console console(std::cout, std::cerr, kx::Console::ColorFromEnvironment(),
                     kx::Console::StdoutIsTerminal());
  kx::CurlSender sender;
  kx::KestrixCmd cmd(console, sender);
  int status = host::Start(args, cmd, std::cout);
  std::cout.flush();
  std::cerr.flush();
  return status;
}
