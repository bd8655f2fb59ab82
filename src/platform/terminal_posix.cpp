#include <unistd.h>

#include "platform/terminal.h"

namespace platform {

bool IsTerminal(int fd) { return ::isatty(fd) == 1; }

// Every terminal kx meets on these systems understands the codes.
bool EnableColours(int fd) { return IsTerminal(fd); }

}  // namespace platform
