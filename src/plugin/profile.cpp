// The profile group: registers, removes, lists and shows upstream services, and routes
// validate to the profile checker.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jsons/jsonobj.h"
#include "platform/local_time.h"
#include "plugin/profile_tools.h"
#include "plugin/request.h"
#include "plugin/routes.h"
#include "plugin/send_file.h"
#include "plugin/table.h"
#include "plugin/validate.h"

namespace plugin {

using common::Error;
using common::Status;
using common::Result;
namespace {

// The group's help, for "cf kx profile", "cf kx help profile" and "cf kx profile help".
constexpr std::string_view kProfileHelp =
    "Manage Upstream Service profiles.\n"
    "\n"
    "Usage:\n"
    "   cf kx profile [subcommand]\n"
    "\n"
    "Available Subcommands:\n"
    "  validate    Validate Service Profile Schema and generate json file.\n"
    "  create      Register upstream service.\n"
    "  delete      Delete upstream service.\n"
    "  list        List the registered upstream service.\n"
    "  show        Show details of registered upstream service.\n"
    "\n"
    "Use \"cf kx profile help [command]\" for more information about a subcommand.";

constexpr std::string_view kValidateHelp =
    "Validate Service Profile Schema and generate json file.\n"
    "\n"
    "Usage:\n"
    "   cf kx profile validate <args>\n"
    "\n"
    "ARGUMENTS:\n"
    "   --file|-f       Specify the service profile yaml file('PATH/filename').";

constexpr std::string_view kCreateHelp =
    "Register upstream service.\n"
    "\n"
    "Usage:\n"
    "   cf kx profile create <args>\n"
    "\n"
    "ARGUMENTS:\n"
    "   --file|-f       Specify the service profile json file('PATH/filename').";

constexpr std::string_view kDeleteHelp =
    "Unregister upstream service.\n"
    "\n"
    "Usage:\n"
    "   cf kx profile delete [args]\n"
    "\n"
    "ARGUMENTS:\n"
    "   Id|Name         Id or Name of registered upstream service.";

constexpr std::string_view kListHelp =
    "List the registered upstream service.\n"
    "\n"
    "Usage:\n"
    "   cf kx profile list [args]";

constexpr std::string_view kShowHelp =
    "Show details of registered upstream service.\n"
    "\n"
    "Usage:\n"
    "   cf kx profile show [args]\n"
    "\n"
    "ARGUMENTS:\n"
    "   Id|Name         Id or Name of registered upstream service.";

// The rows beyond the group's listing, which stays as it is.
constexpr std::string_view kCheckHelp =
    "Check service profiles as validate does, without writing any file.\n"
    "\n"
    "Usage:\n"
    "   cf kx profile check [--output json] FILE...\n"
    "\n"
    "ARGUMENTS:\n"
    "   FILE            Service profile files, yaml or json ('PATH/filename').\n"
    "   --output        text (default) or json.";

constexpr std::string_view kSchemaHelp =
    "Print the JSON Schema of a service profile.\n"
    "\n"
    "Usage:\n"
    "   cf kx profile schema";

constexpr std::string_view kDiffHelp =
    "Show how a service profile differs from the registered upstream service of its name.\n"
    "\n"
    "Usage:\n"
    "   cf kx profile diff <args>\n"
    "\n"
    "ARGUMENTS:\n"
    "   --file|-f       Specify the service profile file, yaml or json ('PATH/filename').\n"
    "   --output        text (default) or json.\n"
    "   --exit-code     End with status 1 when there are differences.";

constexpr OptionRow kCreateOptions[] = {
    {"file", "f", OptionRow::kText, "Specify the service profile file('PATH/filename')."},
};

constexpr FileSend kCreate{
    .missingFile = "CommandError: You must provide service profile file.",
    .unreadable = {"Parsing your profile file (", ") error"},
    .method = "POST", .path = "/v2/access",
};

// The answer about the registered service that word 3 names, which is one path segment
// whatever it holds, so that it cannot reach another resource.
Result<HttpResponse> RequestForService(const Call& call, const std::string& method) {
  const std::string id = call.word(3);
  if (id.empty()) return Error{"CommandError: You must provide id or name of registered service."};
  return call.doRequestOk({method, call.login.AuthURL + "/v2/access/" + PathSegment(id), std::nullopt, {}});
}

// Whole seconds since 1970 UTC from a count of milliseconds, each step cut toward zero; none
// when the count is not a finite number within 64 bits, so the conversion is always defined.
std::optional<time_t> EpochSeconds(double milliseconds) {
  if (!std::isfinite(milliseconds)) return std::nullopt;
  const double whole = std::trunc(milliseconds);
  constexpr double kTwoTo63 = 9223372036854775808.0;
  if (whole < -kTwoTo63 || whole >= kTwoTo63) return std::nullopt;
  return static_cast<time_t>(static_cast<int64_t>(whole) / 1000);
}

// tzdata writes a bare offset such as "-03" or "+0530" where a zone has no abbreviation.
bool IsNumericZone(const std::string& zone) {
  return zone.size() > 1 && (zone[0] == '+' || zone[0] == '-') &&
         std::all_of(zone.begin() + 1, zone.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "YYYY-MM-DD hh:mm:ss +hhmm ZONE" in the local zone (TZ respected); a zone without an
// abbreviation shows its offset again. Empty when the instant has no calendar date here.
std::string LocalTimeText(time_t seconds) {
  const std::optional<platform::LocalTime> local = platform::ToLocalTime(seconds);
  if (!local) return "";
  char rest[64];
  if (std::strftime(rest, sizeof rest, "-%m-%d %H:%M:%S", &local->fields) == 0) return "";
  // +hhmm, as strftime's %z writes it (which not every C library has).
  const long minutes = std::labs(local->utc_offset_seconds) / 60;
  std::string offset(1, local->utc_offset_seconds < 0 ? '-' : '+');
  for (const long part : {minutes / 60, minutes % 60}) {
    offset += static_cast<char>('0' + part / 10 % 10);
    offset += static_cast<char>('0' + part % 10);
  }
  // Four digits where the year has them; other years are written in full rather than cut.
  const long long year = static_cast<long long>(local->fields.tm_year) + 1900;
  std::string year_text = std::to_string(year);
  if (year >= 0 && year_text.size() < 4) year_text.insert(0, 4 - year_text.size(), '0');
  std::string zone = local->zone;
  if (zone.empty() || IsNumericZone(zone)) zone = offset;
  return year_text + rest + " " + offset + " " + zone;
}

// The cell of a "created_at" value: empty unless it is a number of milliseconds that maps to
// a date.
std::string CreatedAtText(const jsons::JsonValue& created_at) {
  if (!jsons::isNumber(created_at)) return "";
  const std::optional<time_t> seconds = EpochSeconds(jsons::toNumber(created_at));
  return seconds ? LocalTimeText(*seconds) : "";
}

// The member of an upstream service, or null when the entry is no object.
jsons::JsonValue Member(const jsons::JsonValue& entry, std::string_view name) {
  if (!jsons::isMap(entry)) return nullptr;
  return jsons::JsonObj(jsons::toMap(entry)).Get(name);
}

Status profile_create(const Call& call) { return SendFile(call, kCreate); }

Status profile_delete(const Call& call) {
  Result<HttpResponse> answer = RequestForService(call, "DELETE");
  if (!answer) return answer.error();
  call.console.out << call.console.Success("Deleted successfully") << "\n";
  return {};
}

Status profile_list(const Call& call) {
  Result<HttpResponse> answer = call.doRequestOk(HttpRequest{"GET", call.login.AuthURL + "/v2/access", {}, {}});
  if (!answer) return answer.error();
  if (call.Json()) {
    return WriteJsonAnswer(call.console.out, answer->body, AnswerKind::kJsonObject, call.console.Reads());
  }

  Result<jsons::JsonObj> body = ReadAnswer(answer->body, AnswerKind::kJsonObject);
  if (!body) return body.error();
  Table table = NewTable({"Id", "Name", "Request_host", "Upstream_url", "Created_at"});
  // An entry that is not an object gives a row of empty cells: the rows still line up with
  // the entries the service sent. The array is walked where it lies, not copied.
  const jsons::ArrayPtr entries = jsons::toSlice(body->Get("data"));
  for (const jsons::JsonValue& entry : *entries) {
    table.AddRow({
        {"Id", Member(entry, "id")},
        {"Name", Member(entry, "name")},
        {"Request_host", Member(entry, "request_host")},
        {"Upstream_url", Member(entry, "upstream_url")},
        {"Created_at", CreatedAtText(Member(entry, "created_at"))},
    });
  }
  return table.Print(call.console.out, call.console.Terminal(), call.console.Reads());
}

Status profile_show(const Call& call) {
  Result<HttpResponse> answer = RequestForService(call, "GET");
  if (!answer) return answer.error();
  if (call.Json()) {
    return WriteJsonAnswer(call.console.out, answer->body, AnswerKind::kJsonObject, call.console.Reads());
  }

  Result<jsons::JsonObj> answered = ReadAnswer(answer->body, AnswerKind::kJsonObject);
  if (!answered) return answered.error();
  const jsons::JsonObj& body = *answered;
  Table table = NewTable({"property", "value"});
  table.AddRow({{"property", "Id"}, {"value", body.Get("id")}});
  table.AddRow({{"property", "Name"}, {"value", body.Get("name")}});
  table.AddRow({{"property", "Request_host"}, {"value", body.Get("request_host")}});
  table.AddRow({{"property", "Upstream_url"}, {"value", body.Get("upstream_url")}});
  table.AddRow({{"property", "Created_at"}, {"value", CreatedAtText(body.Get("created_at"))}});
  return table.Print(call.console.out, call.console.Terminal(), call.console.Reads());
}

Status ProfileHelpFunc(const Call& call) { return GroupHelp(kProfileGroup, call); }

constexpr Subcommand kProfileRows[] = {
    {.word = "help", .help = "", .handler = ProfileHelpFunc},
    {.word = "validate", .help = kValidateHelp, .handler = profile_validate, .words = Words::kOptions,
     .options = kValidateOptions, .reads = true},
    {.word = "create", .help = kCreateHelp, .handler = profile_create, .words = Words::kOptions,
     .options = kCreateOptions},
    {.word = "delete", .help = kDeleteHelp, .handler = profile_delete},
    {.word = "list", .help = kListHelp, .handler = profile_list, .reads = true},
    {.word = "show", .help = kShowHelp, .handler = profile_show, .reads = true},
    {.word = "check", .help = kCheckHelp, .handler = profile_check, .words = Words::kOptions, .reads = true},
    {.word = "schema", .help = kSchemaHelp, .handler = profile_schema, .words = Words::kOptions},
    {.word = "diff", .help = kDiffHelp, .handler = profile_diff, .words = Words::kOptions,
     .options = kDiffOptions, .reads = true},
};

Status ProfileCommand(const Call& call) { return RunGroup(kProfileGroup, call); }

}  // namespace

constexpr Group kProfileGroup{
    .word = "profile", .command = ProfileCommand, .help = kProfileHelp, .rows = kProfileRows,
    .unknownSubcommand = {"Unexpected command (", ") for profile, try --help to see commands"},
    .unknownHelp = {"Unexpected subcommand (",
                    ") for profile, try 'cf kx help profile' to see subcommands"},
};

}  // namespace plugin
