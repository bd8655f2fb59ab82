// The loglevel group: sets and shows how much the service records for the targeted space.
#include <cmath>
#include <string>
#include <vector>

#include "jsons/jsonobj.h"
#include "plugin/flags.h"
#include "plugin/kx_cli.h"
#include "plugin/request.h"
#include "plugin/routes.h"
#include "plugin/table.h"

namespace plugin {

using common::Status;
using common::Result;
using common::Fail;
namespace {

// The group's help, for "cf kx loglevel", "cf kx help loglevel" and "cf kx loglevel help".
constexpr std::string_view kLoglevelHelp =
    "Manage Upstream Service Log Level.\n"
    "\n"
    "Usage:\n"
    "   cf kx loglevel [subcommand]\n"
    "\n"
    "Available Subcommands:\n"
    "  set       Set the log level (0|1|2) for Upstream Service.\n"
    "  show      Show the log level of Upstream Service.\n"
    "\n"
    "Use \"cf kx loglevel help [subcommand]\" for more information about a subcommand.";

constexpr Route kLoglevelRoutes[] = {
    {"help", &KestrixCmd::LoglevelHelpFunc},
    {"set", &KestrixCmd::loglevel_set},
    {"show", &KestrixCmd::loglevel_show},
};

constexpr HelpEntry kLoglevelHelpTexts[] = {
    {"set",
     "Set the log level (0|1|2) for Upstream Service.\n"
     "\n"
     "Usage:\n"
     "   cf kx loglevel set <level>\n"
     "\n"
     "ARGUMENTS:\n"
     "   --level|-l       Specify the log level (0|1|2)."},
    {"show",
     "Show the log level of Upstream Service in current space.\n"
     "\n"
     "Usage:\n"
     "   cf kx loglevel show"},
};

// What the service records at each level.
constexpr std::string_view LevelDesc[] = {
    "not record log",
    "record headers of request and response",
    "record both headers and body of request and response",
};

constexpr std::string_view kMissingLevel =
    "CommandError: You must provide the log level with -l or --level (0, 1 or 2).";

// Both unknown-word texts name the group "log level".
constexpr Phrase kUnknownWord{"Unexpected subcommand (",
                              ") for log level, try 'cf kx help loglevel' to see subcommands"};

}  // namespace

constexpr Group kLoglevelGroup{
    .word = "loglevel", .command = &KestrixCmd::LoglevelCommand, .help = kLoglevelHelp,
    .routes = kLoglevelRoutes, .subcommandHelp = kLoglevelHelpTexts,
    .unknownSubcommand = kUnknownWord, .unknownHelp = kUnknownWord,
};

Status KestrixCmd::LoglevelCommand() { return RunGroup(kLoglevelGroup); }

Status KestrixCmd::LoglevelHelpFunc() { return GroupHelp(kLoglevelGroup); }

Status KestrixCmd::loglevel_set() {
  int64_t level = 0;
  FlagSet flags("kx loglevel set", console.err);
  const std::string usage = "Specify service loglevel value";
  flags.IntVar(level, "level", usage);
  flags.IntVar(level, "l", usage);
  if (Status parsed = flags.Parse(wordsFrom(3)); !parsed.ok()) return parsed;
  // A level typed as a word ("set 1") stops the options; sending 0 for it would switch
  // recording off while reporting success.
  if (!flags.Given("level") && !flags.Given("l")) return Fail(std::string(kMissingLevel));

  // The service decides which levels it accepts; the value goes out as given.
  jsons::JsonObj body = jsons::NewJsonObj();
  body.Set("level", level);

  HttpRequest request{"POST", AuthURL + "/v2/admin/loglevel/" + PathSegment(ProjectId),
                      body.Dump(),
                      {{"X-Auth-Organization-Id", OrgId}, {"X-Auth-Service-Inst-Id", "cli"}}};
  Result<HttpResponse> answer = doRequestOk(std::move(request));
  if (!answer) return answer.error();
  console.out << console.Success("Success") << "\n";
  return {};
}

Status KestrixCmd::loglevel_show() {
  FlagSet flags("kx loglevel show", console.err);
  if (Status parsed = flags.Parse(wordsFrom(3)); !parsed.ok()) return parsed;

  Result<HttpResponse> answer =
      doRequestOk(HttpRequest{"GET", AuthURL + "/v2/admin/loglevel/" + PathSegment(ProjectId), {}, {}});
  if (!answer) return answer.error();

  // The level is cut toward zero; an answer without a usable level is reported with what came
  // back rather than shown with a made-up description.
  Result<jsons::JsonObj> body = ReadAnswer(answer->body, AnswerKind::kJson);
  if (!body) return body.error();
  jsons::JsonValue found = body->Get("level");
  const double level = std::trunc(jsons::toNumber(found));
  if (!jsons::isNumber(found) || level < 0 || level > 2) {
    return Fail("Failed: unexpected log level in the answer: " + answer->body);
  }
  const auto index = static_cast<size_t>(level);

  Table table = NewTable({"Level", "Description"});
  table.AddRow({{"Level", static_cast<int64_t>(index)}, {"Description", LevelDesc[index]}});
  return table.Print(console.out, console.Terminal());
}

}  // namespace plugin
