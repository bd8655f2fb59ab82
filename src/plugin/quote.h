// Quoting of user input echoed in messages.
#pragma once

#include <string>

namespace kx {

// The text in double quotes, with quotes, backslashes, control characters, invalid UTF-8
// and invisible or direction-changing characters escaped (\n, \x1b, \u202e, ...), so that
// echoed input can neither drive the terminal nor hide what it is.
std::string Quote(const std::string& text);

}  // namespace kx
