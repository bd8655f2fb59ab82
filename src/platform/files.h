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
// before anything is read; a pipe handed over by name (/dev/stdin, /dev/fd/N) is read in
// chunks and refused as soon as it passes `cap`, so memory stays within `cap` and one chunk.
// A device, a FIFO with a name of its own or a socket is refused before it is read (on
// Windows: anything but a disk file, reserved names such as CON or aux.yaml included).
// Errors name the file: "open PATH: no such file or directory", "open PATH: not a regular
// file", "read PATH: is a directory", "read PATH: the file is larger than 1 GiB".
common::Result<std::string> ReadFile(const std::string& path, size_t cap);

// Receives the pieces of a file's content in order.
using PieceWriter = std::function<void(std::string_view)>;
using ContentWriter = std::function<void(const PieceWriter&)>;

// Writes a whole file at `path` (as the user named it; errors name it so). Links are followed
// to their final target, which is created when missing; anything there but a regular file is
// refused ("not a regular file") without being opened for writing. A file in a writable
// directory is written beside under a short temporary name (.kx-XXXXXX) and moved into place
// in one step, so it is never seen half-written; it takes the old file's mode, owner where
// allowed (else its group where allowed), extended attributes and exactly its ACL (POSIX). A
// file with other hard links, one whose directory may not be written, one the user may write
// but not replace (another user's, in a sticky directory), or one whose attributes cannot be
// carried over, is rewritten in place: the whole content is made first and its room reserved,
// so that a failure leaves the old content whole, and only a failure during the overwrite
// itself says "the file may be incomplete". A file that cannot be opened for writing is left
// alone, and so is `keep` (the input that the content was made from). The file beside is
// removed when the process is ended by a signal (POSIX: any at its default action but
// SIGKILL; on Windows Ctrl-C and closing the console); an overwrite in place holds those
// signals off until it is done. A write past the file-size limit fails with "file too large"
// instead of ending the process.
common::Status ReplaceFile(const std::string& path, const std::string& keep, const ContentWriter& content);

}  // namespace platform
