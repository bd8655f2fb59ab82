#include <windows.h>
// <windows.h> names ReplaceFileA or ReplaceFileW ReplaceFile; ours is another.
#undef ReplaceFile

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <random>

#include "platform/device_name_windows.h"
#include "platform/files.h"
#include "platform/text_windows.h"

namespace platform {

using common::Error;
using common::Fail;
using common::Status;
namespace {

Error FileError(const std::string& op, const std::string& path, DWORD code) {
  return Error{op + " " + path + ": " + WindowsErrorText(code)};
}

class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() { Close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }
  void Reset(HANDLE h) {
    Close();
    h_ = h;
  }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
  // Closes now, giving the error of a late write there, or 0.
  DWORD Close() {
    if (!valid()) return 0;
    const BOOL ok = CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
    return ok ? 0 : GetLastError();
  }

 private:
  HANDLE h_;
};

// The file beside a replacement in progress, for the console handler to remove. Windows runs
// the handler on a thread of its own, so the name is guarded.
std::mutex g_temp_mutex;
std::wstring g_temp_path;

BOOL WINAPI RemoveTempOnInterrupt(DWORD) {
  {
    std::lock_guard<std::mutex> lock(g_temp_mutex);
    if (!g_temp_path.empty()) DeleteFileW(g_temp_path.c_str());
  }
  return FALSE;  // the next handler (the system's) ends the process as usual
}

// A new file beside the target, removed on failure, on destruction, and when Ctrl-C, Ctrl-Break
// or closing the console ends the process while it exists.
class TempFile {
 public:
  explicit TempFile(const std::wstring& target) {
    const size_t slash = target.find_last_of(L"\\/");
    const std::wstring dir = slash == std::wstring::npos ? L"" : target.substr(0, slash + 1);
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
      // Short and of one length, so that any name the target may have leaves room for it.
      wchar_t suffix[16];
      swprintf(suffix, 16, L"%08x", static_cast<unsigned>(random()));
      std::wstring path = dir + L".kx-" + suffix;
      {
        std::lock_guard<std::mutex> lock(g_temp_mutex);
        g_temp_path = path;
      }
      if (attempt == 0) SetConsoleCtrlHandler(RemoveTempOnInterrupt, TRUE);
      // Shared for deletion, so that the handler can remove it while it is still open.
      handle_ = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
      if (handle_ != INVALID_HANDLE_VALUE) {
        path_ = path;
        return;
      }
      error_ = GetLastError();
      if (error_ != ERROR_FILE_EXISTS && error_ != ERROR_ALREADY_EXISTS) break;
    }
    Disarm();
  }
  ~TempFile() {
    Close();
    if (!path_.empty()) DeleteFileW(path_.c_str());
    Disarm();
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  HANDLE handle() const { return handle_; }
  DWORD error() const { return error_; }
  const std::wstring& path() const { return path_; }
  DWORD Close() {
    if (handle_ == INVALID_HANDLE_VALUE) return 0;
    const BOOL ok = CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    return ok ? 0 : GetLastError();
  }
  // The file has taken the target's place: nothing is left to remove.
  void Placed() {
    path_.clear();
    Disarm();
  }

 private:
  void Disarm() {
    bool armed = false;
    {
      std::lock_guard<std::mutex> lock(g_temp_mutex);
      armed = !g_temp_path.empty();
      g_temp_path.clear();
    }
    if (armed) SetConsoleCtrlHandler(RemoveTempOnInterrupt, FALSE);
  }

  HANDLE handle_ = INVALID_HANDLE_VALUE;
  DWORD error_ = 0;
  std::wstring path_;
};

DWORD WriteAll(HANDLE h, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD size = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
    if (!WriteFile(h, bytes.data(), size, &written, nullptr)) return GetLastError();
    bytes.remove_prefix(written);
  }
  return 0;
}

// Writes the content and flushes it to the disk; the first error wins.
DWORD WriteContent(HANDLE h, const ContentWriter& content) {
  DWORD error = 0;
  content([&](std::string_view piece) {
    if (error == 0) error = WriteAll(h, piece);
  });
  if (error == 0 && !FlushFileBuffers(h)) error = GetLastError();
  return error;
}

// The file a name ends at after its links (symbolic links and junctions), when it exists;
// otherwise the name itself.
std::wstring FinalTarget(const std::wstring& path) {
  Handle h(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h.valid()) return path;
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return path;
  std::wstring final(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetFinalPathNameByHandleW(h.get(), final.data(), static_cast<DWORD>(final.size()), 0);
    if (n == 0) return path;
    if (n < final.size()) {
      final.resize(n);
      return final;
    }
    final.resize(n);
  }
}

bool SameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

Status ReplaceBeside(const std::string& shown, const std::wstring& target, bool exists,
                     const ContentWriter& content, DWORD* temp_error) {
  TempFile temp(target);
  if (temp.handle() == INVALID_HANDLE_VALUE) {
    *temp_error = temp.error();
    return FileError("write", shown, temp.error());
  }
  DWORD error = WriteContent(temp.handle(), content);
  const DWORD closed = temp.Close();
  if (error == 0) error = closed;
  if (error == 0) {
    // ReplaceFileW keeps the replaced file's attributes and access rights on the new one;
    // where it cannot (another volume, a file system without it), a plain move that
    // replaces does the job.
    const bool replaced = exists && ReplaceFileW(target.c_str(), temp.path().c_str(), nullptr,
                                                 REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
    if (!replaced && !MoveFileExW(temp.path().c_str(), target.c_str(),
                                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      error = GetLastError();
    }
  }
  if (error != 0) return FileError("write", shown, error);
  temp.Placed();
  return {};
}

// Held while a file is overwritten in place; the console handler waits for it, so that Ctrl-C
// or closing the console ends the process only once the new content is whole.
std::mutex g_overwrite_mutex;

BOOL WINAPI WaitForOverwrite(DWORD) {
  std::lock_guard<std::mutex> lock(g_overwrite_mutex);
  return FALSE;  // then the next handler (the system's) ends the process as usual
}

// Overwrites the file's content with `bytes`. Sets `*touched` once the old content is no longer
// whole.
DWORD Overwrite(HANDLE h, std::string_view bytes, bool* touched) {
  LARGE_INTEGER start{};
  if (!SetFilePointerEx(h, start, nullptr, FILE_BEGIN)) return GetLastError();
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD size = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
    if (!WriteFile(h, bytes.data(), size, &written, nullptr)) return GetLastError();
    *touched = true;
    bytes.remove_prefix(written);
  }
  *touched = true;
  if (!SetEndOfFile(h)) return GetLastError();
  return FlushFileBuffers(h) ? 0 : GetLastError();
}

// Rewrites the file in place, so that it keeps its other names, attributes and access rights.
// The whole content is made first and its room reserved, so that a full disk or a failing
// writer leaves the old content as it was.
Status RewriteInPlace(const std::string& shown, Handle& file, const ContentWriter& content) {
  std::string whole;
  try {
    content([&](std::string_view piece) { whole.append(piece); });
  } catch (const std::bad_alloc&) {
    return FileError("write", shown, ERROR_NOT_ENOUGH_MEMORY);  // nothing was touched yet
  }
  // Room for the new content without changing the file's size or what it holds (an allocation
  // below the size would cut the file).
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) return FileError("write", shown, GetLastError());
  FILE_ALLOCATION_INFO room{};
  room.AllocationSize.QuadPart = std::max(size.QuadPart, static_cast<LONGLONG>(whole.size()));
  if (!SetFileInformationByHandle(file.get(), FileAllocationInfo, &room, sizeof room)) {
    const DWORD error = GetLastError();
    if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) return FileError("write", shown, error);
  }
  bool touched = false;
  DWORD error = 0;
  {
    std::lock_guard<std::mutex> lock(g_overwrite_mutex);
    SetConsoleCtrlHandler(WaitForOverwrite, TRUE);
    error = Overwrite(file.get(), whole, &touched);
    const DWORD closed = file.Close();
    if (error == 0) error = closed;
    SetConsoleCtrlHandler(WaitForOverwrite, FALSE);
  }
  if (error == 0) return {};
  if (!touched) return FileError("write", shown, error);
  return Error{"write " + shown + ": " + WindowsErrorText(error) + "; the file may be incomplete"};
}

}  // namespace

Status ReplaceFile(const std::string& path, const std::string& keep, const ContentWriter& content) {
  const std::wstring wide = Wide(path);
  if (wide.empty()) return Fail("write " + path + ": invalid UTF-8 in the file name");
  const std::wstring target = FinalTarget(wide);
  // A device name is refused before it is opened: opening AUX or COM1 may wait for ever.
  if (IsDeviceName(wide) || IsDeviceName(target)) return Fail("write " + path + ": not a regular file");
  // Opening a directory for writing is refused as access denied; POSIX says what it is.
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return Fail("write " + path + ": is a directory");
  }

  // Opening for writing shows whether the file may be written at all: replacing is no
  // licence to overwrite a read-only file.
  Handle existing(CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!existing.valid()) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) return FileError("write", path, error);
    DWORD temp_error = 0;
    return ReplaceBeside(path, target, false, content, &temp_error);
  }

  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(existing.get(), &info)) return FileError("write", path, GetLastError());
  if (GetFileType(existing.get()) != FILE_TYPE_DISK || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return Fail("write " + path + ": not a regular file");
  }
  // A link from the JSON name to the profile itself would have it overwritten.
  Handle input(CreateFileW(Wide(keep).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION input_info{};
  if (input.valid() && GetFileInformationByHandle(input.get(), &input_info) && SameFile(info, input_info)) {
    return Fail("write " + path + ": it is the profile being validated");
  }

  if (info.nNumberOfLinks == 1) {
    existing.Close();  // ReplaceFileW needs the file free
    DWORD temp_error = 0;
    Status replaced = ReplaceBeside(path, target, true, content, &temp_error);
    // Only a directory that may not be written sends us on to the in-place rewrite.
    if (temp_error != ERROR_ACCESS_DENIED) return replaced;
    existing.Reset(CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!existing.valid()) return FileError("write", path, GetLastError());
  }
  return RewriteInPlace(path, existing, content);
}

}  // namespace platform
