// kx_hostprobe PORT CALL [ARG]: makes one typed call on the host at 127.0.0.1:PORT, as the
// plug-in does, and prints what came back on one line of standard output.
//
//   ApiEndpoint               endpoint=TEXT
//   IsLoggedIn                loggedin=true | loggedin=false
//   GetCurrentOrg             guid=GUID name=NAME
//   GetCurrentSpace           guid=GUID name=NAME
//   AccessToken               token=TEXT
//   GetSpace NAME             guid=GUID name=NAME
//   SetPluginMetadata         accepted=true | accepted=false
//
// SetPluginMetadata sends this fixed record: Name "probe", Version 1.2.3, MinCliVersion 0.0.0,
// one command {Name "probe-cmd", Alias "pc", HelpText "Probe help.", UsageDetails {Usage
// "cf probe-cmd [-a] [-b]", Options {"-a": "first option", "-b": "second option"}}}.
//
// Status 0 with the line above; a failed call prints "error: TEXT" and ends with status 1;
// a wrong command line prints a usage line to standard error and ends with status 2.
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include <iostream>
#include <string>
#include <vector>

#include "host/cli_connection.h"
#include "platform/process.h"

namespace {

int Usage() {
  std::cerr << "usage: kx_hostprobe PORT ApiEndpoint|IsLoggedIn|GetCurrentOrg|GetCurrentSpace|AccessToken|"
               "SetPluginMetadata|GetSpace NAME"
            << std::endl;
  return 2;
}

host::PluginMetadata ProbeMetadata() {
  host::Command command;
  command.Name = "probe-cmd";
  command.Alias = "pc";
  command.HelpText = "Probe help.";
  command.UsageDetails.Usage = "cf probe-cmd [-a] [-b]";
  command.UsageDetails.Options = {{"-a", "first option"}, {"-b", "second option"}};
  host::PluginMetadata metadata;
  metadata.Name = "probe";
  metadata.Version = {1, 2, 3};
  metadata.Commands = {command};
  return metadata;
}

template <class T, class Print>
int Report(const common::Result<T>& result, Print print) {
  if (!result) {
    std::cout << "error: " << result.error().text << std::endl;
    return 1;
  }
  print(*result);
  std::cout << std::endl;
  return 0;
}

const char* Flag(bool b) { return b ? "true" : "false"; }

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  // Lines end in LF alone, as on POSIX: the suite compares the bytes.
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  // In UTF-8 on Windows too (argv there is in the ANSI code page).
  const std::vector<std::string> args = platform::Arguments(argc, argv);
  argc = static_cast<int>(args.size());
  if (argc < 3) return Usage();
  const std::string port_text = args[1];
  const std::string call = args[2];
  if (port_text.empty() || port_text.size() > 5 || port_text.find_first_not_of("0123456789") != std::string::npos) {
    return Usage();
  }
  unsigned long port = std::stoul(port_text);
  if (port == 0 || port > 65535) return Usage();
  const bool wants_arg = call == "GetSpace";
  if (argc != (wants_arg ? 4 : 3)) return Usage();

  host::RpcCliConnection host(static_cast<uint16_t>(port));
  auto record = [](const auto& r) { std::cout << "guid=" << r.Guid << " name=" << r.Name; };
  if (call == "ApiEndpoint") return Report(host.ApiEndpoint(), [](const std::string& s) { std::cout << "endpoint=" << s; });
  if (call == "IsLoggedIn") return Report(host.IsLoggedIn(), [](bool b) { std::cout << "loggedin=" << Flag(b); });
  if (call == "GetCurrentOrg") return Report(host.GetCurrentOrg(), record);
  if (call == "GetCurrentSpace") return Report(host.GetCurrentSpace(), record);
  if (call == "AccessToken") return Report(host.AccessToken(), [](const std::string& s) { std::cout << "token=" << s; });
  if (call == "GetSpace") return Report(host.GetSpace(args[3]), record);
  if (call == "SetPluginMetadata") {
    return Report(host.SetPluginMetadata(ProbeMetadata()), [](bool b) { std::cout << "accepted=" << Flag(b); });
  }
  return Usage();
}
