// PLACEHOLDER until the shell is built.
#include "plugin/kx_cli.h"

#include "plugin/consts.h"

namespace kx {

KestrixCmd::KestrixCmd(Console& c, HttpSender& s) : console(c), sender(s) {}
host::PluginMetadata KestrixCmd::GetMetadata() {
  host::PluginMetadata metadata;
  metadata.Name = std::string(kPluginName);
  metadata.Version = {1, 0, 0};
  metadata.MinCliVersion = {0, 0, 0};
  host::Command command;
  command.Name = "kx";
  command.HelpText = std::string(kCommandHelpText);
  command.UsageDetails.Usage = std::string(kUsage);
  command.UsageDetails.Options = {
      {std::string(kVerboseOption), std::string(kVerboseOptionText)},
      {std::string(kHelpOption), std::string(kHelpOptionText)},
  };
  metadata.Commands.push_back(command);
  return metadata;
}
int KestrixCmd::Run(host::CliConnection& c, const std::vector<std::string>& a) {
  cli = &c;
  args = a;
  return 1;
}
Status KestrixCmd::checkLogin() { return Fail("checkLogin: not built yet"); }
Result<HttpResponse> KestrixCmd::doRequest(HttpRequest request) { return sender.Send(request); }
std::string KestrixCmd::word(size_t i) const { return i < args.size() ? args[i] : std::string(); }
Status KestrixCmd::HelpFunc() { return Fail("HelpFunc: not built yet"); }

}  // namespace kx
