#include <windows.h>

#include <algorithm>
#include <utility>

#include "platform/device_name_windows.h"
#include "platform/input_file.h"
#include "platform/text_windows.h"

namespace platform {

using common::Error;
using common::Result;
namespace {

constexpr char kNotAFile[] = "not a regular file";

}  // namespace

Result<InputFile> InputFile::Open(const std::string& path) {
  const std::wstring wide = Wide(path);
  if (wide.empty()) return Error{path.empty() ? WindowsErrorText(ERROR_FILE_NOT_FOUND) : "invalid UTF-8 in the file name"};
  // A device is refused before it is opened: opening AUX or COM1 may wait for ever.
  if (IsDeviceName(wide)) return Error{kNotAFile};
  // Backup semantics lets a directory open, so that it is refused as such when read.
  HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Error{WindowsErrorText(GetLastError())};
  InputFile file(reinterpret_cast<Handle>(h));
  BY_HANDLE_FILE_INFORMATION info{};
  file.directory_ = GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  // Whatever else is not a file on a disk (a pipe, the console, a device by another name).
  if (!file.directory_ && GetFileType(h) != FILE_TYPE_DISK) return Error{kNotAFile};
  return file;
}

InputFile::InputFile(InputFile&& other) noexcept
    : handle_(std::exchange(other.handle_, kNone)), directory_(other.directory_) {}

InputFile::~InputFile() {
  if (handle_ != kNone) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

Result<std::optional<uint64_t>> InputFile::RegularSize() const {
  HANDLE h = reinterpret_cast<HANDLE>(handle_);
  if (directory_) return std::optional<uint64_t>{};
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(h, &size)) return Error{WindowsErrorText(GetLastError())};
  return std::optional<uint64_t>{static_cast<uint64_t>(size.QuadPart)};
}

Result<size_t> InputFile::Read(char* buffer, size_t size) {
  if (directory_) return Error{"is a directory"};
  DWORD got = 0;
  const DWORD wanted = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
  if (!::ReadFile(reinterpret_cast<HANDLE>(handle_), buffer, wanted, &got, nullptr)) {
    const DWORD err = GetLastError();
    if (err == ERROR_BROKEN_PIPE || err == ERROR_HANDLE_EOF) return size_t{0};  // the writer is gone: the end
    return Error{WindowsErrorText(err)};
  }
  return static_cast<size_t>(got);
}

}  // namespace platform
