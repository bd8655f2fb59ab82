/*
 * Converts text between UTF-8 and UTF-16 and words Windows error codes. Both conversions call the
 * API twice, first to measure and then to fill, and give an empty string on failure. An error code
 * is tried against a fixed table first; for the rest the system is asked, and its UTF-16 answer
 * passes through Narrow. winsock2.h must precede windows.h, which could otherwise pull in the
 * clashing winsock.h.
 */
#include <winsock2.h>
#include <windows.h>

#include "platform/text_windows.h"

namespace platform {

std::wstring Wide(std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  // With an explicit size no terminator is counted, so n is exactly the length of the result.
  // MB_ERR_INVALID_CHARS makes malformed UTF-8 fail here instead of yielding replacement
  // characters.
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (n <= 0) return {};
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), n);
  return wide;
}

std::string Narrow(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  // No strict flag here, unlike in Wide: an unpaired surrogate comes out as U+FFFD and the rest of
  // the text is kept.
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string narrow(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), n, nullptr, nullptr);
  return narrow;
}

namespace {

// The common failures in the words the POSIX side uses, so that a message reads the same on
// every system (and scripts that look for it keep working).
const char* CommonText(unsigned long code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return "no such file or directory";
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return "permission denied";
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return "file exists";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return "no space left on device";
    case ERROR_FILENAME_EXCED_RANGE:
      return "file name too long";
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return "broken pipe";
    case WSAECONNREFUSED:
      return "connection refused";
    case WSAECONNRESET:
      return "connection reset by peer";
    case WSAECONNABORTED:
      return "software caused connection abort";
    case WSAETIMEDOUT:
      return "connection timed out";
    case WSAENETUNREACH:
      return "network is unreachable";
    case WSAEHOSTUNREACH:
      return "no route to host";
    default:
      return nullptr;
  }
}

}  // namespace

std::string WindowsErrorText(unsigned long code) {
  if (const char* common = CommonText(code)) return common;
  wchar_t* buffer = nullptr;
  // The system allocates the buffer, hence the address of the pointer as argument and the
  // LocalFree below. Inserts stay unexpanded because no arguments are passed for them.
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                                 reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text = n > 0 ? Narrow(std::wstring_view(buffer, n)) : "";
  if (buffer != nullptr) LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) {
    text.pop_back();
  }
  if (text.empty()) return "error " + std::to_string(code);
  const auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
  // Two leading capitals are taken for an acronym and kept: "The handle" becomes "the handle", but
  // "DNS name" stays.
  if (upper(text[0]) && !(text.size() > 1 && upper(text[1]))) text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

}  // namespace platform
