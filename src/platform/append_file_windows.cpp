/*
 * Appends bytes to a file through a Win32 handle, kept as an integer, that each object owns alone.
 * Open yields the object, Write loops until all bytes are taken, and the destructor closes the
 * handle unless it is -1, the mark of a moved-from object.
 */
#include "platform/append_file.h"

#include <windows.h>

#include <utility>

#include "platform/text_windows.h"

namespace platform {

// OPEN_ALWAYS keeps the content of an existing file. Others may read and write it meanwhile, but
// not delete it, as FILE_SHARE_DELETE is not given.
common::Result<AppendFile> AppendFile::Open(const std::string& path) {
  // FILE_APPEND_DATA alone: every write lands at the end, as O_APPEND does.
  HANDLE h = CreateFileW(Wide(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return common::Error{"open " + path + ": " + WindowsErrorText(GetLastError())};
  return AppendFile(reinterpret_cast<intptr_t>(h), path);
}

AppendFile::AppendFile(AppendFile&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), path_(std::move(other.path_)) {}

AppendFile& AppendFile::operator=(AppendFile&& other) noexcept {
  if (this != &other) {
    if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = std::exchange(other.handle_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

AppendFile::~AppendFile() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

common::Status AppendFile::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    // WriteFile counts in 32 bits, so larger input goes in pieces of at most 1 GiB: 2.5 GiB takes
    // at least three calls.
    const DWORD chunk = bytes.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(reinterpret_cast<HANDLE>(handle_), bytes.data(), chunk, &written, nullptr)) {
      return common::Error{"write " + path_ + ": " + WindowsErrorText(GetLastError())};
    }
    if (written == 0) return common::Error{"write " + path_ + ": nothing was written"};
    bytes.remove_prefix(written);
  }
  return {};
}

}  // namespace platform
