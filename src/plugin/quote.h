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

// Where a shown text goes: lines of text (an error body, re-indented JSON), or one table cell,
// which must stay on its row.
enum class ShownAs { Lines, Cell };

// Outside text as a terminal may show it: control characters (C0, DEL, C1 written in UTF-8,
// and bare bytes 0x80-0x9F) become \x1b or \u009b, and format characters (direction
// overrides and isolates, zero-width and invisible marks: the format characters that Quote
// hides too) become \u202e or \U000e0001. Line feed and tab stay in lines; in a cell they are
// escaped too. All other bytes, invalid UTF-8 included, stay as they are.
std::string TerminalSafe(std::string_view text, ShownAs as = ShownAs::Lines);
void AppendTerminalSafe(std::string& out, std::string_view text, ShownAs as = ShownAs::Lines);
// The byte length of TerminalSafe(text, as), without building it.
size_t TerminalSafeSize(std::string_view text, ShownAs as = ShownAs::Lines);

}  // namespace plugin
