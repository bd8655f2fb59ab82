// profile validate: checks a YAML or JSON profile against the profile's rules and writes the
// JSON form of a YAML profile beside it.
#include <algorithm>
#include <cctype>
#include <string>

#include "plugin/command_files.h"
#include "plugin/flags.h"
#include "plugin/kx_cli.h"
#include "profile/document.h"

namespace plugin {

using common::Status;
using common::Result;
using common::Fail;
namespace {

constexpr char kFileUsage[] = "Specify the service profile yaml file('PATH/filename').";

// Reads the profile as its extension says; any other extension leaves the document empty.
Result<profile::Document> Load(const std::string& path, const std::string& extension) {
  Result<std::string> bytes = ReadFileBounded(path, profile::kMaxInputBytes);
  if (!bytes) return bytes.error();
  if (extension == "yaml") return profile::ReadYaml(std::move(*bytes));
  if (extension == "json") return profile::ReadJson(*bytes);
  return profile::Document();
}

}  // namespace

Status KestrixCmd::profile_validate() {
  std::string file;
  FlagSet flags("kx profile validate", console.err);
  flags.StringVar(file, "file", kFileUsage);
  flags.StringVar(file, "f", kFileUsage);
  if (Status parsed = flags.Parse(wordsFrom(3)); !parsed.ok()) return parsed;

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
