// profile check: checks any number of profiles as validate does, writes nothing, and lists
// every failure at its place (FILE:LINE:COLUMN: message) or as one JSON document.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "plugin/command_files.h"
#include "plugin/json_output.h"
#include "plugin/profile_tools.h"
#include "profile/check.h"

namespace plugin {

using common::Error;
using common::Status;
using common::Result;
using common::Fail;
namespace {

using Json = nlohmann::ordered_json;

std::vector<profile::Finding> CheckFile(const std::string& path) {
  const std::optional<profile::Format> format = FormatOf(path);
  if (!format) return {profile::Finding{{}, "the name must end in .yaml or .json", {}, {}}};
  Result<std::string> bytes = ReadFileBounded(path, profile::kMaxInputBytes);
  if (!bytes) return {profile::Finding{{}, bytes.error().text, {}, {}}};
  return profile::CheckProfile(std::move(*bytes), *format);
}

// FILE:LINE:COLUMN: as compilers write it, leaving out what is not known.
std::string Place(const std::string& path, const profile::Mark& mark) {
  // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) at -O3 about a literal joined
  // with + onto a temporary string.
  std::string place = path;
  if (mark.line != 0) place.append(":").append(std::to_string(mark.line));
  if (mark.line != 0 && mark.column != 0) place.append(":").append(std::to_string(mark.column));
  return place.append(": ");
}

Json OrNull(const std::string& text) { return text.empty() ? Json() : Json(text); }
Json OrNull(uint32_t number) { return number == 0 ? Json() : Json(number); }

}  // namespace

std::optional<profile::Format> FormatOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension == "yaml") return profile::Format::kYaml;
  if (extension == "json") return profile::Format::kJson;
  return std::nullopt;
}

Status profile_check(const Call& call) {
  Console& console = call.console;
  const bool json = call.Json();
  const std::vector<std::string>& files = call.options.Rest();
  if (files.empty()) return Fail("CommandError: You must provide one or more service profile files.");

  bool failed = false;
  Json results = Json::array();
  for (const std::string& file : files) {
    const std::vector<profile::Finding> findings = CheckFile(file);
    failed = failed || !findings.empty();
    if (json) {
      Json errors = Json::array();
      for (const profile::Finding& f : findings) {
        errors.push_back(Json{{"field", OrNull(f.field)},
                              {"rule", OrNull(f.rule)},
                              {"message", f.message},
                              {"line", OrNull(f.mark.line)},
                              {"column", OrNull(f.mark.column)}});
      }
      results.push_back(Json{{"file", file}, {"ok", findings.empty()}, {"errors", errors}});
      continue;
    }
    // Names and messages come from outside: a terminal sees them escaped.
    if (findings.empty()) console.out << console.Shown(file) << ": " << console.Success("OK") << '\n';
    for (const profile::Finding& f : findings) console.out << console.Shown(Place(file, f.mark) + f.message) << '\n';
  }
  if (json) {
    const Json document{{"ok", !failed}, {"files", results}};
    WriteJsonText(console.out, document.dump(-1, ' ', false, Json::error_handler_t::replace), console.Reads());
  }
  if (failed) return Error::Shown();
  return {};
}

}  // namespace plugin
