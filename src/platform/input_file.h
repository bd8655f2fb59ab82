// A file open for reading, the system's part of ReadFile. Errors are the system's words
// alone ("no such file or directory"); the caller names the file and the operation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "common/result.h"

namespace platform {

class InputFile {
 public:
  static common::Result<InputFile> Open(const std::string& path);
  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&&) = delete;
  InputFile(const InputFile&) = delete;
  ~InputFile();

  // The size of a regular file; nothing for a pipe, a device and the like.
  common::Result<std::optional<uint64_t>> RegularSize() const;
  // Up to `size` bytes; 0 at the end.
  common::Result<size_t> Read(char* buffer, size_t size);

 private:
  using Handle = intptr_t;  // a descriptor, or a Windows HANDLE
  static constexpr Handle kNone = -1;
  explicit InputFile(Handle handle, bool directory = false) : handle_(handle), directory_(directory) {}
  Handle handle_;
  bool directory_;  // Windows opens a directory; reading it then fails as on POSIX
};

}  // namespace platform
