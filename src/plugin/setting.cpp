// The setting group: the service-provider settings of the targeted space.
#include "host/cli_connection.h"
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

// Create and update differ only in the method.
constexpr FileSend kCreate{
    .missingFile = "CommandError: You must provide service provider settings file.",
    .unreadable = {"Parsing your settings file (", ") error"},
    .method = "POST", .path = "/v2/setting",
};
constexpr FileSend kUpdate{
    .missingFile = kCreate.missingFile, .unreadable = kCreate.unreadable,
    .method = "PUT", .path = kCreate.path,
};

// The space GUID named by word 3, which must be the targeted space's GUID or name.
Result<std::string> TargetedSpace(const Call& call) {
  if (call.args.size() < 4) return Error{"CommandError: You must provide space id or name."};
  const std::string& given = call.args[3];
  if (given == call.login.ProjectId) return given;
  Result<host::Space> space = call.cli()->GetSpace(given);
  // cf looks names up through the Cloud Controller's old V2 interface, which a foundation may
  // have turned off; the targeted space's own name needs no lookup.
  if (!space && !call.login.SpaceName.empty() && given == call.login.SpaceName) return call.login.ProjectId;
  if (!space) return Error{"Error: " + space.error().text};
  if (space->Guid != call.login.ProjectId) return Error{"Please Specify your current space Id or name"};
  return space->Guid;
}

// GET of a JSON answer, printed re-indented on success (or as it is, as one JSON document).
Status ShowJson(const Call& call, const std::string& url) {
  Result<HttpResponse> answer = call.doRequestOk({"GET", url, std::nullopt, {}});
  if (!answer) return answer.error();
  if (call.Json()) {
    return WriteJsonAnswer(call.console.out, answer->body, AnswerKind::kJson, call.console.Reads());
  }
  Result<std::string> text = Reindent(answer->body);
  if (!text) return text.error();
  // A lone line feed stands for a blank body or one that is not JSON; the answer rule tells
  // which (without reading every answer twice).
  if (*text == "\n") {
    if (Status unreadable = UnreadableAnswer(answer->body, AnswerKind::kJson); !unreadable.ok()) return unreadable;
  }
  if (call.console.Terminal()) {
    call.console.out << call.console.Shown(*text) << std::flush;
  } else {
    call.console.out << *text << std::flush;
  }
  return {};
}

Status setting_create(const Call& call) { return SendFile(call, kCreate); }

Status setting_update(const Call& call) { return SendFile(call, kUpdate); }

Status setting_delete(const Call& call) {
  Result<std::string> space = TargetedSpace(call);
  if (!space) return space.error();
  Result<HttpResponse> answer = call.doRequestOk(
      {"DELETE", call.login.AuthURL + "/v2/setting/" + PathSegment(*space), std::nullopt, {}});
  if (!answer) return answer.error();
  call.console.out << call.console.Success("Deleted successfully") << '\n';
  return {};
}

Status setting_show(const Call& call) {
  Result<std::string> space = TargetedSpace(call);
  if (!space) return space.error();
  return ShowJson(call, call.login.AuthURL + "/v2/setting/" + PathSegment(*space));
}

Status setting_list(const Call& call) { return ShowJson(call, call.login.AuthURL + "/v2/setting"); }

Status SettingHelpFunc(const Call& call) { return GroupHelp(kSettingGroup, call); }

constexpr Subcommand kSettingRows[] = {
    {.word = "help", .help = "", .handler = SettingHelpFunc},
    {.word = "create", .help = kCreateHelp, .handler = setting_create, .words = Words::kOptions,
     .options = kSendFileOption},
    {.word = "delete", .help = kDeleteHelp, .handler = setting_delete},
    {.word = "update", .help = kUpdateHelp, .handler = setting_update, .words = Words::kOptions,
     .options = kSendFileOption},
    {.word = "list", .help = kListHelp, .handler = setting_list, .reads = true},
    {.word = "show", .help = kShowHelp, .handler = setting_show, .reads = true},
};

Status SettingCommand(const Call& call) { return RunGroup(kSettingGroup, call); }

}  // namespace

constexpr Group kSettingGroup{
    .word = "setting", .command = SettingCommand, .help = kSettingHelp, .rows = kSettingRows,
    .unknownSubcommand = {"Unexpected command (", ") for setting, try --help to see commands"},
    .unknownHelp = {"Unexpected subcommand (",
                    ") for setting, try 'cf kx help setting' to see subcommands"},
};

}  // namespace plugin
