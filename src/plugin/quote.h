// Quoting of user input echoed in messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace plugin {

// Decodes one UTF-8 sequence at `s[i]` into `rune`; returns its length, or 0 when the bytes
// there are not a valid, shortest-form encoding of a scalar value.
size_t DecodeRune(std::string_view s, size_t i, uint32_t& rune);

// The text in double quotes, with quotes, backslashes, control characters, invalid UTF-8
// and invisible or direction-changing characters escaped (\n, \x1b, \u202e, ...), so that
// echoed input can neither drive the terminal nor hide what it is.
std::string Quote(const std::string& text);

// Where a shown text goes: lines of text (an error body, re-indented JSON), or one table cell,
// which must stay on its row.
enum class ShownAs { Lines, Cell };

// How the terminal reads bytes: as UTF-8 text, or byte by byte (no UTF-8 locale), where each
// byte 0x80-0x9F is a C1 control even inside a UTF-8 character ("\xc3\x9b", U+00DB, holds
// 0x9B, the 8-bit CSI).
enum class TerminalReads { Utf8, Bytes };

// Whether one character of outside text (`character`, its UTF-8, decoded as `rune`) is
// escaped when shown: a control (C0, DEL, C1) or a format character (direction overrides and
// isolates, zero-width and invisible marks, tag characters), and for a terminal that reads
// bytes, any character whose UTF-8 holds a byte 0x80-0x9F.
bool EscapedWhenShown(std::string_view character, uint32_t rune, TerminalReads reads);

// Outside text as a terminal may show it: control characters (C0, DEL, C1 written in UTF-8,
// and bare bytes 0x80-0x9F) become \x1b or \u009b, and format characters (direction
// overrides and isolates, zero-width and invisible marks: the format characters that Quote
// hides too) become \u202e or \U000e0001. Line feed and tab stay in lines; in a cell they are
// escaped too. For a terminal that reads bytes, a character whose UTF-8 holds a byte
// 0x80-0x9F is escaped whole (\u00db). All other bytes, invalid UTF-8 included, stay as they are.
std::string TerminalSafe(std::string_view text, ShownAs as = ShownAs::Lines, TerminalReads reads = TerminalReads::Utf8);
void AppendTerminalSafe(std::string& out, std::string_view text, ShownAs as = ShownAs::Lines,
                        TerminalReads reads = TerminalReads::Utf8);
// The byte length of TerminalSafe(text, as, reads), without building it.
size_t TerminalSafeSize(std::string_view text, ShownAs as = ShownAs::Lines, TerminalReads reads = TerminalReads::Utf8);

}  // namespace plugin
