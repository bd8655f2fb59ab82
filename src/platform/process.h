// The process as each system starts it: its arguments and its signals.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The command-line arguments in UTF-8. On Windows they are read again from the wide command
// line, as argv holds them in the ANSI code page, which loses what it cannot show.
std::vector<std::string> Arguments(int argc, char** argv);

// A closed pipe on stdout must end in a write error, not a signal (Windows has no such signal).
void IgnoreBrokenPipe();

}  // namespace platform
