// Whether output goes to a terminal, and whether that terminal shows colour codes.
#pragma once

namespace platform {

// Whether the descriptor (0, 1, 2 for the standard streams) is a terminal: a tty, or on
// Windows a console (not the NUL device, which the C library also calls a character device).
bool IsTerminal(int fd);

// Whether the terminal on the descriptor shows ANSI colour codes; on Windows this switches
// the console's escape sequence processing on, and says false where the console has none.
bool EnableColours(int fd);

}  // namespace platform
