// The setting group: the service-provider settings of the targeted space.
#include <array>

#include "plugin/consts.h"
#include "plugin/files.h"
#include "plugin/flags.h"
#include "plugin/kx_cli.h"
#include "plugin/routes.h"

namespace kx {
namespace {

constexpr std::array<Route, 6> kSettingRoutes = {{
    {"help", &KestrixCmd::SettingHelpFunc},
    {"create", &KestrixCmd::setting_create},
    {"delete", &KestrixCmd::setting_delete},
    {"update", &KestrixCmd::setting_update},
    {"list", &KestrixCmd::setting_list},
    {"show", &KestrixCmd::setting_show},
}};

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

constexpr std::array<HelpEntry, 5> kSettingHelpTexts = {{
    {"create", kCreateHelp},
    {"delete", kDeleteHelp},
    {"update", kUpdateHelp},
    {"list", kListHelp},
    {"show", kShowHelp},
}};

constexpr char kFileHelp[] = "Specify service provider settings file('PATH/filename').";

// Create and update differ only in the method and the option set's name.
Status SendSettingsFile(KestrixCmd& cmd, const std::string& subcommand, const std::string& method) {
  FlagSet flags("kx setting " + subcommand, cmd.console.err);
  std::string file;
  flags.StringVar(file, "file", kFileHelp);
  flags.StringVar(file, "f", kFileHelp);
  if (Status parsed = flags.Parse(cmd.wordsFrom(3))) return parsed;
  if (file.empty()) return Fail("CommandError: You must provide service provider settings file.");

  Result<std::string> body = ReadFileBounded(file);
  if (!body) return Fail("Parsing your settings file (" + file + ") error");
  Result<HttpResponse> answer = cmd.doRequest({method, cmd.AuthURL + "/v2/setting", std::move(*body), {}});
  if (!answer) return answer.error();
  if (answer->status != 200) return Failed(*answer);
  cmd.console.out << cmd.console.Success("Success") << std::endl;
  return std::nullopt;
}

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
  Result<HttpResponse> answer = cmd.doRequest({"GET", url, std::nullopt, {}});
  if (!answer) return answer.error();
  if (answer->status != 200) return Failed(*answer);
  Result<std::string> text = Reindent(answer->body);
  if (!text) return text.error();
  if (cmd.console.Terminal()) {
    cmd.console.out << cmd.console.Shown(*text) << std::flush;
  } else {
    cmd.console.out << *text << std::flush;
  }
  return std::nullopt;
}

}  // namespace

Status KestrixCmd::SettingCommand() {
  if (args.size() < 3) {
    console.out << kSettingHelp << std::endl;
    return std::nullopt;
  }
  if (const Route* route = FindRoute(kSettingRoutes, args[2])) return (this->*route->handler)();
  return Fail("Unexpected command (" + args[2] + ") for setting, try --help to see commands");
}

Status KestrixCmd::SettingHelpFunc() {
  if (args.size() < 4) {  // no subcommand named: the group's own help
    console.out << kSettingHelp << std::endl;
    return std::nullopt;
  }
  if (const HelpEntry* entry = FindHelp(kSettingHelpTexts, args[3])) {
    console.out << entry->text << std::endl;
    return std::nullopt;
  }
  return Fail("Unexpected subcommand (" + args[3] +
              ") for setting, try 'cf kx help setting' to see subcommands");
}

Status KestrixCmd::setting_create() { return SendSettingsFile(*this, "create", "POST"); }

Status KestrixCmd::setting_update() { return SendSettingsFile(*this, "update", "PUT"); }

Status KestrixCmd::setting_delete() {
  Result<std::string> space = TargetedSpace(*this);
  if (!space) return space.error();
  Result<HttpResponse> answer =
      doRequest({"DELETE", AuthURL + "/v2/setting/" + PathSegment(*space), std::nullopt, {}});
  if (!answer) return answer.error();
  if (answer->status != 200) return Failed(*answer);
  console.out << console.Success("Deleted successfully") << std::endl;
  return std::nullopt;
}

Status KestrixCmd::setting_show() {
  Result<std::string> space = TargetedSpace(*this);
  if (!space) return space.error();
  return ShowJson(*this, AuthURL + "/v2/setting/" + PathSegment(*space));
}

Status KestrixCmd::setting_list() { return ShowJson(*this, AuthURL + "/v2/setting"); }

}  // namespace kx
