#include "plugin/kx_cli.h"

#include <cstdlib>
#include <new>

#include "plugin/consts.h"
#include "plugin/endpoint_table.h"
#include "plugin/quote.h"
#include "plugin/routes.h"
#include "plugin/version.h"

namespace plugin {

using common::Status;
using common::Result;
using common::Fail;
namespace {

constexpr Phrase kUnknownCommand{"Unexpected command (", "), try --help to see commands"};
constexpr Phrase kUnknownHelp{"Unexpected command (", ") for kx, try --help to see commands"};

// The group named by word 1, or the top-level help.
Status Route(const Call& call) {
  if (call.args[1] == "help") return HelpFunc(call);
  if (const Group* group = FindGroup(kGroups, call.args[1])) return group->command(call);
  return Fail(kUnknownCommand.With(call.args[1]));
}

}  // namespace

KestrixCmd::KestrixCmd(Console& c, HttpSender& s) : console(c), sender_(s) {}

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

Result<OutputChoice> KestrixCmd::ChooseOutputFor(const std::vector<std::string>& given) {
  const Subcommand* row = FindCommand(given);
  if (row == nullptr || !row->reads) return OutputChoice{Output::kText, given};
  return ChooseOutput(given, 3, std::getenv(std::string(kOutputVariable).c_str()));
}

int KestrixCmd::Run(host::CliConnection& c, const std::vector<std::string>& given) {
  cli_ = &c;
  // The uninstall marker is answered in every login state and asks the host nothing: cf
  // upgrades a plug-in by uninstalling the old one first, and a refusal here (logged out, no
  // space, a refused token refresh) would leave the user with no kx at all.
  if (!given.empty() && given[0] == kUninstallMarker) {
    console.out << console.Warning(std::string(kUninstallNotice)) << std::endl;
    return 0;
  }
  // The output a command that reads asks for is checked before anything is sent.
  Result<OutputChoice> choice = ChooseOutputFor(given);
  if (!choice) return Report(Output::kJson, choice.error().text);
  const std::vector<std::string>& args = choice->args;
  // Nothing else, help and usage included, is reachable without a complete login context.
  if (Status login = checkLogin(); !login.ok()) {
    // The message alone; with JSON output on stderr, where failures go.
    std::ostream& stream = choice->output == Output::kJson ? console.err : console.out;
    stream << ShownOn(choice->output, login.error().text) << std::endl;
    return 1;
  }
  if (args.size() < 2) {
    console.out << kUsage << std::endl;
    return 0;
  }
  return Finish(args, choice->output, &Route);
}

std::string KestrixCmd::ShownOn(Output output, std::string_view text) const {
  // With JSON output stdout is a program's, but stderr may well be a terminal.
  return output == Output::kJson ? TerminalSafe(text) : console.Shown(text);
}

int KestrixCmd::Report(Output output, const std::string& text) {
  if (output == Output::kJson) {
    console.err << "FAILED\n" << ShownOn(output, text) << std::endl;
  } else {
    console.out << console.Failure("FAILED") << '\n' << console.Shown(text) << std::endl;
  }
  return 1;
}

int KestrixCmd::Finish(const std::vector<std::string>& args, Output output,
                       Status (*handler)(const Call&)) {
  Status status;
  try {
    status = handler(Call(*this, args, output));
  } catch (const std::bad_alloc&) {
    // The budgets keep a command well inside memory; this is the last guard, not the plan.
    status = Fail(std::string(kNotEnoughMemory));
  }
  if (status.ok()) {
    console.out.flush();
    return 0;
  }
  if (status.error().usage) return 2;  // the option parser has said everything
  if (status.error().shown) {
    console.out.flush();
    return 1;
  }
  // Error texts carry the service's bodies and the host's words.
  return Report(output, status.error().text);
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
  host::CliConnection* cli = cli_;
  // Kept only when complete: a run that fails here has no context at all.
  login_ = LoginContext{};
  LoginContext context;
  Result<std::string> api = cli->ApiEndpoint();
  if (!api && CallFailed(api.error())) return CallFailure(api.error());
  if (!api) return Fail("Cannot continue. Is your API endpoint set?");
  Result<std::string> service = ServiceURLFor(*api);
  if (!service) return service.error();
  context.AuthURL = std::move(*service);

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
  context.ProjectId = space->Guid;
  context.SpaceName = space->Name;
  context.OrgId = current_org ? current_org->Guid : std::string();

  Result<std::string> token = cli->AccessToken();
  if (!token) return Fail("Err: " + token.error().text);
  context.AccessToken = *token;
  login_ = std::move(context);
  return {};
}

Status HelpFunc(const Call& call) {
  if (call.args.size() < 3) {  // no group named: the top-level usage, as for a bare "cf kx"
    call.console.out << kUsage << '\n';
    return {};
  }
  if (const Group* group = FindGroup(kGroups, call.args[2])) {
    call.console.out << group->help << '\n';
    return {};
  }
  return Fail(kUnknownHelp.With(call.args[2]));
}

}  // namespace plugin
