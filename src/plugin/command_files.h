// Whole files in and out for the commands: the one bounded reader every command that reads a
// file uses, and the replacer that writes the JSON form of a profile (both in platform/).
#pragma once

#include <cstddef>
#include <string>

#include "common/result.h"
#include "platform/files.h"

namespace plugin {

using common::Status;
using common::Result;
using platform::ContentWriter;
using platform::PieceWriter;
using platform::ReplaceFile;

// The largest input file a command sends or reads.
inline constexpr size_t kMaxFileBytes = size_t{1} << 30;

// Reads a whole file of at most `cap` bytes (platform::ReadFile tells how).
inline Result<std::string> ReadFileBounded(const std::string& path, size_t cap = kMaxFileBytes) {
  return platform::ReadFile(path, cap);
}

}  // namespace plugin
