// A file that lines are appended to (a request trace): created readable and writable by its
// owner only, since what is appended may describe a user's requests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"

namespace platform {

class AppendFile {
 public:
  // Opens `path` for appending, creating it (mode 0600 on POSIX) when it does not exist.
  // Errors name the file: "open PATH: permission denied".
  static common::Result<AppendFile> Open(const std::string& path);

  AppendFile(AppendFile&& other) noexcept;
  AppendFile& operator=(AppendFile&& other) noexcept;
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;
  ~AppendFile();

  // Appends all of `bytes`; the error names the file ("write PATH: no space left on device").
  common::Status Write(std::string_view bytes);

 private:
  AppendFile(intptr_t handle, std::string path) : handle_(handle), path_(std::move(path)) {}

  intptr_t handle_ = -1;
  std::string path_;
};

}  // namespace platform
