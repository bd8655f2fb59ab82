// The plug-in binary: the cf host runs it as `kx PORT ...`; started by hand (no port first) it
// validates profiles and tells its version.
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <iostream>
#include <new>
#include <string_view>
#include <string>
#include <vector>

#include "common/result.h"
#include "host/startup.h"
#include "platform/output.h"
#include "platform/process.h"
#include "plugin/fd_output.h"
#include "plugin/http_client.h"
#include "plugin/kx_cli.h"
#include "plugin/console.h"
#include "plugin/trace.h"

namespace {

void SayNotEnoughMemory() {
  const std::string_view text = common::kNotEnoughMemory;
  (void)platform::WriteAll(platform::kStdoutFd, text.data(), text.size());
  (void)platform::WriteAll(platform::kStdoutFd, "\n", 1);
}

std::terminate_handler g_default_terminate = nullptr;

// When memory is so short that even the exception for it cannot be made (the C++ runtime's
// emergency pool is empty), the runtime calls std::terminate with no exception active; no
// guard can catch that, so it is reported here. Anything else ends as it always did.
[[noreturn]] void OnTerminate() {
  if (!std::current_exception()) {
    void* probe = std::malloc(size_t{1} << 20);
    if (probe == nullptr) {
      SayNotEnoughMemory();
      std::_Exit(1);
    }
    std::free(probe);
  }
  if (g_default_terminate != nullptr) g_default_terminate();
  std::abort();
}

int Main(int argc, char** argv) {
  std::vector<std::string> args = platform::Arguments(argc, argv);
  plugin::FdOutput stdout_buffer(platform::kStdoutFd);
  std::ostream out(&stdout_buffer);
  plugin::Console console(out, std::cerr, plugin::Console::ColorFromEnvironment(),
                      plugin::Console::StdoutIsTerminal(), plugin::Console::TerminalReadsFromEnvironment());
  // CF_TRACE, as cf reads it for its own requests; the trace never reaches stdout.
  std::unique_ptr<plugin::Trace> trace =
      plugin::Trace::FromSetting(std::getenv("CF_TRACE"), std::cerr, console.Reads());
  plugin::CurlSender sender(trace.get());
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

}  // namespace

int main(int argc, char** argv) {
  // Before anything is opened, so that no socket takes the place of a closed stdout.
  platform::ReserveStandardDescriptors();
  // A closed pipe on stdout must end in a write error, not a signal.
  platform::IgnoreBrokenPipe();
  g_default_terminate = std::set_terminate(OnTerminate);
  try {
    return Main(argc, argv);
  } catch (const std::bad_alloc&) {
    // host::Start and each command have their own guard; this one holds for the arguments,
    // the objects around them and the last messages. Written without allocating anything.
    SayNotEnoughMemory();
    return 1;
  }
}
