// The setting group: the service-provider settings of the targeted space.
#include "plugin/kx_cli.h"
#include "plugin/reindent.h"
#include "plugin/request.h"
#include "plugin/routes.h"
#include "plugin/send_file.h"

namespace plugin {

using common::Error;
using common::Status;
using common::Result;
namespace {

// The group's help, for "cf kx setting", "cf kx help setting" and "cf kx setting help".
constexpr std::string_view kSettingHelp =
    "Manage Service Providers' settings\n"
    "\n"
    "Usage:\n"
    "   cf kx setting [subcommand]\n"
    "\n"
    "Available Subcommands:\n"
    "  update      Update the setting for Service Provider.\n"
    "  create      Create new setting for Service Provider.\n"
    "  delete      Delete a setting for Service Provider.\n"
    "  list        List the settings for Service Provider.\n"
    "  show        Show a setting for Service Provider.\n"
    "\n"
    "Use \"cf kx setting help [subcommand]\" for more information about a subcommand.";

constexpr Route kSettingRoutes[] = {
    {"help", &KestrixCmd::SettingHelpFunc},
    {"create", &KestrixCmd::setting_create},
    {"delete", &KestrixCmd::setting_delete},
    {"update", &KestrixCmd::setting_update},
    {"list", &KestrixCmd::setting_list},
    {"show", &KestrixCmd::setting_show},
};

constexpr std::string_view kCreateHelp =
    "Create new setting for service provider.\n"
    "\n"
    "Usage:\n"
    "   cf kx setting create [args]\n"
    "\n"
    "ARGUMENTS:\n"
    "   --file|-f       Specify service provider setting file('PATH/filename').";

constexpr std::string_view kDeleteHelp =
    "Delete the setting for service provider.\n"
    "\n"
    "Usage:\n"
    "   cf kx setting delete [args]\n"
    "\n"
    "ARGUMENTS:\n"
    "   Id|Name       Specify the Id or Name of current space.";

constexpr std::string_view kUpdateHelp =
    "Update the existed setting for service provider. \n"
    "\n"
    "Usage:\n"
    "   cf kx setting update [args]\n"
    "\n"
    "ARGUMENTS:\n"
    "   --file|-f       Specify service provider setting file('PATH/filename').";

constexpr std::string_view kListHelp =
    "List the settings for service provider.\n"
    "\n"
    "Usage:\n"
    "   cf kx setting list [options]";

constexpr std::string_view kShowHelp =
    "Show the setting for service provider.\n"
    "\n"
    "Usage:\n"
    "   cf kx setting show [options] [args]\n"
    "\n"
    "ARGUMENTS:\n"
    "   Id|Name       Specify the Id or Name of current space.";

constexpr HelpEntry kSettingHelpTexts[] = {
    {"create", kCreateHelp},
    {"delete", kDeleteHelp},
    {"update", kUpdateHelp},
    {"list", kListHelp},
    {"show", kShowHelp},
};

// Create and update differ only in the method and the option set's name.
constexpr FileSend kCreate{
    .command = "kx setting create",
    .fileUsage = "Specify service provider settings file('PATH/filename').",
    .missingFile = "CommandError: You must provide service provider settings file.",
    .unreadable = {"Parsing your settings file (", ") error"},
    .method = "POST", .path = "/v2/setting",
};
constexpr FileSend kUpdate{
    .command = "kx setting update", .fileUsage = kCreate.fileUsage,
    .missingFile = kCreate.missingFile, .unreadable = kCreate.unreadable,
    .method = "PUT", .path = kCreate.path,
};

// The space GUID named by word 3, which must be the targeted space's GUID or name.
Result<std::string> TargetedSpace(KestrixCmd& cmd) {
  if (cmd.args.size() < 4) return Error{"CommandError: You must provide space id or name."};
  const std::string& given = cmd.args[3];
  if (given == cmd.ProjectId) return given;
  Result<host::Space> space = cmd.cli->GetSpace(given);
  if (!space) return Error{"Error: " + space.error().text};
  if (space->Guid != cmd.ProjectId) return Error{"Please Specify your current space Id or name"};
  return space->Guid;
}

// GET of a JSON answer, printed re-indented on success.
Status ShowJson(KestrixCmd& cmd, const std::string& url) {
  Result<HttpResponse> answer = cmd.doRequestOk({"GET", url, std::nullopt, {}});
  if (!answer) return answer.error();
  Result<std::string> text = Reindent(answer->body);
  if (!text) return text.error();
  // A lone line feed stands for a blank body or one that is not JSON; the answer rule tells
  // which (without reading every answer twice).
  if (*text == "\n") {
    if (Status unreadable = UnreadableAnswer(answer->body, AnswerKind::kJson); !unreadable.ok()) return unreadable;
  }
  if (cmd.console.Terminal()) {
    cmd.console.out << cmd.console.Shown(*text) << std::flush;
  } else {
    cmd.console.out << *text << std::flush;
  }
  return {};
}

}  // namespace

constexpr Group kSettingGroup{
    .word = "setting", .command = &KestrixCmd::SettingCommand, .help = kSettingHelp,
    .routes = kSettingRoutes, .subcommandHelp = kSettingHelpTexts,
    .unknownSubcommand = {"Unexpected command (", ") for setting, try --help to see commands"},
    .unknownHelp = {"Unexpected subcommand (",
                    ") for setting, try 'cf kx help setting' to see subcommands"},
};

Status KestrixCmd::SettingCommand() { return RunGroup(kSettingGroup); }

Status KestrixCmd::SettingHelpFunc() { return GroupHelp(kSettingGroup); }

Status KestrixCmd::setting_create() { return SendFile(*this, kCreate); }

Status KestrixCmd::setting_update() { return SendFile(*this, kUpdate); }

Status KestrixCmd::setting_delete() {
  Result<std::string> space = TargetedSpace(*this);
  if (!space) return space.error();
  Result<HttpResponse> answer =
      doRequestOk({"DELETE", AuthURL + "/v2/setting/" + PathSegment(*space), std::nullopt, {}});
  if (!answer) return answer.error();
  console.out << console.Success("Deleted successfully") << '\n';
  return {};
}

Status KestrixCmd::setting_show() {
  Result<std::string> space = TargetedSpace(*this);
  if (!space) return space.error();
  return ShowJson(*this, AuthURL + "/v2/setting/" + PathSegment(*space));
}

Status KestrixCmd::setting_list() { return ShowJson(*this, AuthURL + "/v2/setting"); }

}  // namespace plugin
