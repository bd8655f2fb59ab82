// PLACEHOLDER until the shell is built.
#include "plugin/kx_cli.h"

namespace kx {

KestrixCmd::KestrixCmd(Console& c, HttpSender& s) : console(c), sender(s) {}
host::PluginMetadata KestrixCmd::GetMetadata() { return {}; }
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
