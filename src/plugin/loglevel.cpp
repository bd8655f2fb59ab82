// The loglevel group: sets and shows how much the service records for the targeted space.
#include <cmath>
#include <string>
#include <vector>

#include "jsons/jsonobj.h"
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

constexpr std::string_view kSetHelp =
    "Set the log level (0|1|2) for Upstream Service.\n"
    "\n"
    "Usage:\n"
    "   cf kx loglevel set <level>\n"
    "\n"
    "ARGUMENTS:\n"
    "   --level|-l       Specify the log level (0|1|2).";

constexpr std::string_view kShowHelp =
    "Show the log level of Upstream Service in current space.\n"
    "\n"
    "Usage:\n"
    "   cf kx loglevel show";

constexpr OptionRow kLevelOption[] = {
    {"level", "l", OptionRow::kNumber, "Specify service loglevel value"},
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

Status loglevel_set(const Call& call) {
  // A level typed as a word ("set 1") stops the options; sending 0 for it would switch
  // recording off while reporting success.
  if (!call.options.Given("level")) return Fail(std::string(kMissingLevel));

  // The service decides which levels it accepts; the value goes out as given.
  jsons::JsonObj body = jsons::NewJsonObj();
  body.Set("level", call.options.Number("level"));

  const LoginContext& login = call.login;
  HttpRequest request{"POST", login.AuthURL + "/v2/admin/loglevel/" + PathSegment(login.ProjectId),
                      body.Dump(),
                      {{"X-Auth-Organization-Id", login.OrgId}, {"X-Auth-Service-Inst-Id", "cli"}}};
  Result<HttpResponse> answer = call.doRequestOk(std::move(request));
  if (!answer) return answer.error();
  call.console.out << call.console.Success("Success") << "\n";
  return {};
}

Status loglevel_show(const Call& call) {
  const LoginContext& login = call.login;
  Result<HttpResponse> answer = call.doRequestOk(
      HttpRequest{"GET", login.AuthURL + "/v2/admin/loglevel/" + PathSegment(login.ProjectId), {}, {}});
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
  if (call.Json()) {
    WriteJsonText(call.console.out, answer->body, call.console.Reads());
    return {};
  }
  const auto index = static_cast<size_t>(level);

  Table table = NewTable({"Level", "Description"});
  table.AddRow({{"Level", static_cast<int64_t>(index)}, {"Description", LevelDesc[index]}});
  return table.Print(call.console.out, call.console.Terminal(), call.console.Reads());
}

Status LoglevelHelpFunc(const Call& call) { return GroupHelp(kLoglevelGroup, call); }

constexpr Subcommand kLoglevelRows[] = {
    {.word = "help", .help = "", .handler = LoglevelHelpFunc},
    {.word = "set", .help = kSetHelp, .handler = loglevel_set, .words = Words::kOptions, .options = kLevelOption},
    {.word = "show", .help = kShowHelp, .handler = loglevel_show, .words = Words::kOptions, .reads = true},
};

Status LoglevelCommand(const Call& call) { return RunGroup(kLoglevelGroup, call); }

}  // namespace

constexpr Group kLoglevelGroup{
    .word = "loglevel", .command = LoglevelCommand, .help = kLoglevelHelp, .rows = kLoglevelRows,
    .unknownSubcommand = kUnknownWord, .unknownHelp = kUnknownWord,
};

}  // namespace plugin
