// profile diff: how a local profile differs from the upstream service registered under its
// name, asked of the service with the GET that profile show sends.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "plugin/command_files.h"
#include "plugin/http_client.h"
#include "plugin/json_output.h"
#include "plugin/profile_tools.h"
#include "plugin/request.h"
#include "profile/diff.h"

namespace plugin {

using common::Error;
using common::Status;
using common::Result;
using common::Fail;
namespace {

using Json = nlohmann::ordered_json;

// Stands for a missing side in the text output only; the JSON output writes null there, through
// Value.
constexpr std::string_view kAbsent = "(none)";

// The profile as validate reads it; a YAML one must also pass the rules, as it must before
// validate writes its JSON form.
Result<profile::Document> LoadProfile(const std::string& path) {
  // The format comes from the file name alone, so a name with another ending is refused before the
  // file is opened.
  const std::optional<profile::Format> format = FormatOf(path);
  if (!format) return Error{"Error: (" + path + ") is not a .yaml or .json file."};
  Result<std::string> bytes = ReadFileBounded(path, profile::kMaxInputBytes);
  if (!bytes) return bytes.error();
  // JSON returns here, ahead of Validate, so a JSON profile that breaks the rules is still
  // compared.
  if (*format == profile::Format::kJson) return profile::ReadJson(*bytes);
  Result<profile::Document> document = profile::ReadYaml(std::move(*bytes));
  if (!document) return document;
  if (Status invalid = profile::Validate(*document); !invalid.ok()) return invalid.error();
  return document;
}

// The service_name at the root of the profile, or empty when the key is missing; profile_diff
// refuses an empty name before it builds the request path.
std::string ServiceName(const profile::Document& document) {
  const int index = document.root->FindJsonKey("service_name");
  if (index < 0) return "";
  return std::string(document.Text(document.slots[static_cast<size_t>(index)]));
}

// Parses one side of a difference as JSON text, so 80 goes out as a number and not as the string
// "80". With exceptions off, text that does not parse gives a discarded value instead of throwing.
Json Value(const std::string& text) { return text.empty() ? Json() : Json::parse(text, nullptr, false); }

}  // namespace

// The file is loaded and its name found before any request goes out, so an unusable profile ends
// the run without asking the service.
Status profile_diff(const Call& call) {
  Console& console = call.console;
  const std::string& file = call.options.Text("file");
  const bool exit_code = call.options.Switch("exit-code");
  const bool json = call.Json();
  if (file.empty()) return Fail("CommandError: You must provide service profile file.");

  Result<profile::Document> document = LoadProfile(file);
  if (!document) return document.error();
  const std::string name = ServiceName(*document);
  if (name.empty()) return Fail("Error: the profile names no service (service_name).");

  // The GET of profile show, the name one path segment whatever it holds.
  Result<HttpResponse> answer =
      call.doRequest({"GET", call.login.AuthURL + "/v2/access/" + PathSegment(name), std::nullopt, {}});
  if (!answer) return answer.error();
  // A 404 is an answer here, not a failure, which is why the request goes through doRequest:
  // doRequestOk would turn it into an error.
  const bool registered = answer->status != 404;
  if (registered && answer->status != 200) return AnswerFailure(*answer);
  if (registered) {
    if (Status unreadable = UnreadableAnswer(answer->body, AnswerKind::kJsonObject); !unreadable.ok()) {
      return unreadable;
    }
  }
  // Without a registered service the profile is compared with an empty object, and the body of the
  // 404 is never read.
  Result<std::vector<profile::Difference>> differences =
      profile::Diff(*document, registered ? std::string_view(answer->body) : std::string_view("{}"));
  if (!differences) return differences.error();

  if (json) {
    Json list = Json::array();
    for (const profile::Difference& d : *differences) {
      list.push_back(Json{{"path", d.path}, {"file", Value(d.file)}, {"service", Value(d.service)}});
    }
    const Json result{{"registered", registered}, {"differences", list}};
    // The replace handler substitutes invalid UTF-8, where the default one would make dump throw.
    WriteJsonText(console.out, result.dump(-1, ' ', false, Json::error_handler_t::replace), console.Reads());
  } else {
    if (!registered) console.out << console.Shown("Not registered: " + name + " (everything below is to be added)") << '\n';
    if (differences->empty()) console.out << "No differences\n";
    for (const profile::Difference& d : *differences) {
      const std::string_view mine = d.file.empty() ? kAbsent : std::string_view(d.file);
      const std::string_view theirs = d.service.empty() ? kAbsent : std::string_view(d.service);
      // With path "port", file "80" and an empty service side, the line reads "port: 80 → (none)".
      console.out << console.Shown(d.path + ": " + std::string(mine) + " \u2192 " + std::string(theirs)) << '\n';
    }
  }
  // Decided after the output, so the differences are printed either way; without the switch they
  // still count as success.
  if (exit_code && !differences->empty()) return Error::Shown();
  return {};
}

}  // namespace plugin
