// Texts between the Windows API and the rest of kx: UTF-8 everywhere outside, UTF-16 inside
// Windows, and system error codes worded as the POSIX side words errno values.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// UTF-8 to UTF-16; invalid UTF-8 gives nothing, which no file name matches.
std::wstring Wide(std::string_view text);
std::string Narrow(std::wstring_view text);
// The text for a GetLastError or WSAGetLastError code: for the common ones the words of the
// POSIX side ("no such file or directory", "connection refused"), for the rest the system's
// own, first letter in lower case and without the closing full stop.
std::string WindowsErrorText(unsigned long code);

}  // namespace platform
