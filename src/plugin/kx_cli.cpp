#include "plugin/kx_cli.h"

#include <new>

#include "plugin/consts.h"
#include "plugin/endpoint_table.h"
#include "plugin/routes.h"
#include "plugin/version.h"

namespace plugin {

using common::Status;
using common::Result;
using common::Fail;
namespace {

// The groups in the order of the usage text; both routing and "cf kx help GROUP" read them.
constexpr const Group* kGroups[] = {&kSettingGroup, &kProfileGroup, &kLoglevelGroup, &kTrailGroup};

constexpr Phrase kUnknownCommand{"Unexpected command (", "), try --help to see commands"};
constexpr Phrase kUnknownHelp{"Unexpected command (", ") for kx, try --help to see commands"};

}  // namespace

KestrixCmd::KestrixCmd(Console& c, HttpSender& s) : console(c), sender(s) {}

host::PluginMetadata KestrixCmd::GetMetadata() {
  host::PluginMetadata metadata;
  metadata.Name = std::string(kPluginName);
  metadata.Version = {KX_VERSION_MAJOR, KX_VERSION_MINOR, KX_VERSION_PATCH};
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
  args = a;
  cli = &c;
  // Nothing, help and usage included, is reachable without a complete login context.
  if (Status login = checkLogin(); !login.ok()) {
    console.out << console.Shown(login.error().text) << std::endl;
    return 1;
  }
  if (word(0) == kUninstallMarker) {
    console.out << console.Warning(std::string(kUninstallNotice)) << std::endl;
    return 0;
  }
  if (args.size() < 2) {
    console.out << kUsage << std::endl;
    return 0;
  }
  return Finish(&KestrixCmd::Route);
}

Status KestrixCmd::Route() {
  if (args[1] == "help") return HelpFunc();
  if (const Group* group = FindGroup(kGroups, args[1])) return (this->*group->command)();
  return Fail(kUnknownCommand.With(args[1]));
}

Status KestrixCmd::RunGroup(const Group& group) {
  if (args.size() < 3) {
    console.out << group.help << '\n';
    return {};
  }
  if (const plugin::Route* route = FindRoute(group.routes, args[2])) return (this->*route->handler)();
  return Fail(group.unknownSubcommand.With(args[2]));
}

Status KestrixCmd::GroupHelp(const Group& group) {
  if (args.size() < 4) {
    console.out << group.help << '\n';
    return {};
  }
  if (const HelpEntry* entry = FindHelp(group.subcommandHelp, args[3])) {
    console.out << entry->text << '\n';
    return {};
  }
  return Fail(group.unknownHelp.With(args[3]));
}

int KestrixCmd::Finish(Status (KestrixCmd::*handler)()) {
  Status status;
  try {
    status = (this->*handler)();
  } catch (const std::bad_alloc&) {
    // The budgets keep a command well inside memory; this is the last guard, not the plan.
    status = Fail(std::string(kNotEnoughMemory));
  }
  if (status.ok()) {
    console.out.flush();
    return 0;
  }
  if (status.error().usage) return 2;  // the option parser has said everything
  // Error texts carry the service's bodies and the host's words.
  console.out << console.Failure("FAILED") << '\n' << console.Shown(status.error().text) << std::endl;
  return 1;
}

namespace {

// A host call that failed in itself (not sent, no answer, or one that could not be read) says
// so with its cause, as a failed token call does: advice about the login would mislead a user
// whose login is fine. The advice stays for what the host answered.
bool CallFailed(const common::Error& error) { return !error.answered; }
Status CallFailure(const common::Error& error) { return Fail("Err: " + error.text); }

}  // namespace

std::string KestrixCmd::Shown(std::string_view text) const { return console.Shown(text); }

Status KestrixCmd::checkLogin() {
  Result<std::string> api = cli->ApiEndpoint();
  if (!api && CallFailed(api.error())) return CallFailure(api.error());
  if (!api) return Fail("Cannot continue. Is your API endpoint set?");
  Result<std::string> service = ServiceURLFor(*api);
  if (!service) return service.error();
  AuthURL = std::move(*service);

  Result<bool> logged_in = cli->IsLoggedIn();
  if (!logged_in && CallFailed(logged_in.error())) return CallFailure(logged_in.error());
  if (!logged_in || !*logged_in) return Fail("Not logged in. Use 'cf login' to log in.");

  Result<host::Org> org = cli->GetCurrentOrg();
  if (!org && CallFailed(org.error())) return CallFailure(org.error());
  if (!org || org->Guid.empty()) return Fail("No org targeted, use 'cf target -o ORG'");
  // Asked again and kept as the host answers it, without testing the GUID.
  Result<host::Org> current_org = cli->GetCurrentOrg();
  if (!current_org && CallFailed(current_org.error())) return CallFailure(current_org.error());

  Result<host::Space> space = cli->GetCurrentSpace();
  if (!space && CallFailed(space.error())) return CallFailure(space.error());
  if (!space || space->Guid.empty()) return Fail("No space targeted, use 'cf target -s SPACE'");
  ProjectId = space->Guid;
  OrgId = current_org ? current_org->Guid : std::string();

  Result<std::string> token = cli->AccessToken();
  if (!token) return Fail("Err: " + token.error().text);
  AccessToken = *token;
  return {};
}

std::string KestrixCmd::word(size_t i) const { return i < args.size() ? args[i] : std::string(); }

std::vector<std::string> KestrixCmd::wordsFrom(size_t i) const {
  if (i >= args.size()) return {};
  return std::vector<std::string>(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
}

Status KestrixCmd::HelpFunc() {
  if (args.size() < 3) {  // no group named: the top-level usage, as for a bare "cf kx"
    console.out << kUsage << '\n';
    return {};
  }
  if (const Group* group = FindGroup(kGroups, args[2])) {
    console.out << group->help << '\n';
    return {};
  }
  return Fail(kUnknownHelp.With(args[2]));
}

}  // namespace plugin
