#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/terminal.h"

namespace platform {

bool IsTerminal(int fd) { return ::isatty(fd) == 1; }

// Every terminal kx meets on these systems understands the codes.
bool EnableColours(int fd) { return IsTerminal(fd); }

// The variables as setlocale would read them for LC_CTYPE, without changing the process's
// locale: the first one set and not empty counts.
bool TerminalReadsUtf8() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    std::string_view locale(value);
    const size_t dot = locale.find('.');
    if (dot == std::string_view::npos) return false;
    std::string_view codeset = locale.substr(dot + 1);
    codeset = codeset.substr(0, codeset.find('@'));  // "de_DE.UTF-8@euro"
    std::string folded;
    for (char c : codeset) {
      if (c != '-') folded += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return folded == "utf8";
  }
  return false;
}

}  // namespace platform
