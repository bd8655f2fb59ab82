#include <io.h>
#include <windows.h>

#include "platform/terminal.h"

namespace platform {
namespace {

HANDLE ConsoleOf(int fd) {
  const intptr_t os = _get_osfhandle(fd);
  return os == -1 || os == -2 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(os);
}

}  // namespace

bool IsTerminal(int fd) {
  DWORD mode = 0;
  const HANDLE h = ConsoleOf(fd);
  return h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != 0;
}

bool EnableColours(int fd) {
  DWORD mode = 0;
  const HANDLE h = ConsoleOf(fd);
  if (h == INVALID_HANDLE_VALUE || GetConsoleMode(h, &mode) == 0) return false;
  if (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) return true;
  // Consoles before Windows 10 refuse the flag: they would print the codes as text.
  return SetConsoleMode(h, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

// The console takes kx's bytes as UTF-8 (the C runtime writes them through unchanged, and
// the console's escape processing has no 8-bit controls).
bool TerminalReadsUtf8() { return true; }

}  // namespace platform
