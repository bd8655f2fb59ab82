#include "plugin/validate.h"

#include <algorithm>
#include <cctype>
#include <string>

#include <nlohmann/json.hpp>

#include "plugin/command_files.h"
#include "plugin/json_output.h"
#include "profile/document.h"

namespace plugin {

using common::Status;
using common::Result;
using common::Fail;
namespace {

// Reads the profile as its extension says; any other extension leaves the document empty.
Result<profile::Document> Load(const std::string& path, const std::string& extension) {
  Result<std::string> bytes = ReadFileBounded(path, profile::kMaxInputBytes);
  if (!bytes) return bytes.error();
  if (extension == "yaml") return profile::ReadYaml(std::move(*bytes));
  if (extension == "json") return profile::ReadJson(*bytes);
  return profile::Document();
}

// The result as one JSON document: the file, whether it passed, each failure with its field,
// rule and message, and the JSON file written for a YAML profile that passed. A profile that
// fails still ends as a failure (status 1, the lines on stderr).
Status ValidateAsJson(const Call& call, const profile::Document& document, const std::string& file,
                      const std::string& json_file) {
  const std::vector<profile::RuleFailure> failures = profile::RuleFailures(document);
  nlohmann::ordered_json result = {{"file", file}, {"passed", failures.empty()}};
  nlohmann::ordered_json& errors = result["errors"] = nlohmann::ordered_json::array();
  for (const profile::RuleFailure& failure : failures) {
    errors.push_back({{"field", failure.field}, {"rule", failure.rule}, {"message", failure.message}});
  }
  if (failures.empty() && !json_file.empty()) {
    const auto json = [&](const PieceWriter& write) { profile::WriteJson(document, write); };
    if (Status written = ReplaceFile(json_file, file, json); !written.ok()) return written;
    result["written"] = json_file;
  }
  // Names are the user's bytes, which need not be UTF-8.
  WriteJsonText(call.console.out, result.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace),
                call.console.Reads());
  return profile::ValidationStatus(failures);
}

}  // namespace

Status profile_validate(const Call& call) {
  const std::string& file = call.options.Text("file");
  Console& console = call.console;

  // Exactly one "." in the whole name, directory part included.
  const size_t dot = file.find('.');
  if (dot == std::string::npos || file.find('.', dot + 1) != std::string::npos) {
    return Fail("Error: (" + file + ") is not a valid file name.");
  }
  const std::string stem = file.substr(0, dot);
  std::string extension = file.substr(dot + 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });

  Result<profile::Document> document = Load(file, extension);
  if (!document) return document.error();
  if (call.Json()) return ValidateAsJson(call, *document, file, extension == "yaml" ? stem + ".json" : "");
  if (Status invalid = profile::Validate(*document); !invalid.ok()) return invalid;

  console.out << console.Success("OK") << "\n";
  if (extension != "yaml") {
    console.out << "Validatiton passed!\n";
    return {};
  }
  const auto json = [&](const PieceWriter& write) { profile::WriteJson(*document, write); };
  if (Status written = ReplaceFile(stem + ".json", file, json); !written.ok()) return written;
  // The name is the user's, but it may come from anywhere (a listing, a download).
  console.out << "Validation passed to: " << console.Shown(stem) << ".json\n";
  return {};
}

}  // namespace plugin
