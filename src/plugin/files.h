// Whole files in and out: one bounded reader for every command that reads a file, and the
// replacer that writes the JSON form of a profile.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace plugin {

using common::Status;
using common::Result;

// The largest input file a command sends or reads.
inline constexpr size_t kMaxFileBytes = size_t{1} << 30;

// Reads a whole file of at most `cap` bytes. A regular file larger than `cap` is refused
// before anything is read; anything else (a pipe, a device) is read in chunks and refused as
// soon as it passes `cap`, so memory stays within `cap` and one chunk. Errors name the file:
// "open PATH: no such file or directory", "read PATH: is a directory",
// "read PATH: the file is larger than 1 GiB".
Result<std::string> ReadFileBounded(const std::string& path, size_t cap = kMaxFileBytes);

// Receives the pieces of a file's content in order.
using PieceWriter = std::function<void(std::string_view)>;
using ContentWriter = std::function<void(const PieceWriter&)>;

// Writes a whole file at `path` (as the user named it; errors name it so). Links are followed
// to their final target, which is created when missing. A plain file in a writable directory
// is replaced in one rename, so it is never seen half-written; a file with other hard links or
// extended attributes, or one whose directory may not be written, is truncated and rewritten
// in place, so that links, ACLs and attributes stay. A file that cannot be opened for writing
// is left alone, and so is `keep` (the input that the content was made from).
Status ReplaceFile(const std::string& path, const std::string& keep, const ContentWriter& content);

}  // namespace plugin
