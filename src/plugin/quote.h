// Quoting of user input echoed in messages.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace plugin {

// The text in double quotes, with quotes, backslashes, control characters, invalid UTF-8
// and invisible or direction-changing characters escaped (\n, \x1b, \u202e, ...), so that
// echoed input can neither drive the terminal nor hide what it is.
std::string Quote(const std::string& text);

// Outside text as a terminal may show it: control characters other than line feed and tab
// (C0, DEL, C1 written in UTF-8, and bare bytes 0x80-0x9F) become \x1b or \u009b; all other
// bytes, invalid UTF-8 included, stay as they are.
std::string TerminalSafe(std::string_view text);
void AppendTerminalSafe(std::string& out, std::string_view text);
// The byte length of TerminalSafe(text), without building it.
size_t TerminalSafeSize(std::string_view text);

}  // namespace plugin
