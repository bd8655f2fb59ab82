// Whole files in and out, as each system does it best: a bounded reader, and a replacer that
// never leaves a file half-written.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace platform {

// Reads a whole file of at most `cap` bytes. A regular file larger than `cap` is refused
// before anything is read; anything else (a pipe, a device) is read in chunks and refused as
// soon as it passes `cap`, so memory stays within `cap` and one chunk. Errors name the file:
// "open PATH: no such file or directory", "read PATH: is a directory",
// "read PATH: the file is larger than 1 GiB".
common::Result<std::string> ReadFile(const std::string& path, size_t cap);

// Receives the pieces of a file's content in order.
using PieceWriter = std::function<void(std::string_view)>;
using ContentWriter = std::function<void(const PieceWriter&)>;

// Writes a whole file at `path` (as the user named it; errors name it so). Links are followed
// to their final target, which is created when missing. A plain file in a writable directory
// is written beside and moved into place in one step, so it is never seen half-written; a
// file with other hard links (or, on POSIX, extended attributes), or one whose directory may
// not be written, is truncated and rewritten in place, so that links, ACLs and attributes
// stay. A file that cannot be opened for writing is left alone, and so is `keep` (the input
// that the content was made from). The file beside is removed when the process is
// interrupted (SIGINT, SIGTERM, SIGHUP; on Windows Ctrl-C and closing the console).
common::Status ReplaceFile(const std::string& path, const std::string& keep, const ContentWriter& content);

}  // namespace platform
