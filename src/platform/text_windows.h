// Texts between the Windows API and the rest of kx: UTF-8 everywhere outside, UTF-16 inside
// Windows, and system error codes worded as the POSIX side words errno values.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// UTF-8 to UTF-16; invalid UTF-8 gives nothing, which no file name matches.
std::wstring Wide(std::string_view text);
std::string Narrow(std::wstring_view text);
// The system's text for a GetLastError or WSAGetLastError code, first letter in lower case
// and without the closing full stop: "the system cannot find the file specified".
std::string WindowsErrorText(unsigned long code);

}  // namespace platform
