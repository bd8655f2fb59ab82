// Whether output goes to a terminal, and whether that terminal shows colour codes.
#pragma once

namespace platform {

// Whether the descriptor (0, 1, 2 for the standard streams) is a terminal: a tty, or on
// Windows a console (not the NUL device, which the C library also calls a character device).
bool IsTerminal(int fd);

// Whether the terminal on the descriptor shows ANSI colour codes; on Windows this switches
// the console's escape sequence processing on, and says false where the console has none.
bool EnableColours(int fd);

// Whether the terminal reads what it is sent as UTF-8 text, as the locale says (LC_ALL, else
// LC_CTYPE, else LANG, naming UTF-8); without a locale (C, POSIX) it may read bytes, to which
// 0x80-0x9F are controls. Windows' console reads kx's output as UTF-8.
bool TerminalReadsUtf8();

}  // namespace platform
