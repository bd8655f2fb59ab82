// Outside text as a terminal shows it: what is escaped in lines and in table cells, and that
// the shown form escapes nothing Quote would let through.
#include "plugin/quote.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using plugin::ShownAs;

std::string Utf8(uint32_t rune) {
  std::string out;
  if (rune < 0x80) {
    out += static_cast<char>(rune);
  } else if (rune < 0x800) {
    out += static_cast<char>(0xC0 | (rune >> 6));
    out += static_cast<char>(0x80 | (rune & 0x3F));
  } else if (rune < 0x10000) {
    out += static_cast<char>(0xE0 | (rune >> 12));
    out += static_cast<char>(0x80 | ((rune >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (rune & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (rune >> 18));
    out += static_cast<char>(0x80 | ((rune >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((rune >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (rune & 0x3F));
  }
  return out;
}

TEST(TerminalSafe, EscapesControlsAndFormatCharacters) {
  struct Case {
    const char* label;
    std::string in;
    std::string lines;
    std::string cell;
  };
  const Case cases[] = {
      {"plain text and other scripts", "caf\xC3\xA9 \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", "caf\xC3\xA9 \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D",
       "caf\xC3\xA9 \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"},
      {"line feed and tab", "a\nb\tc", "a\nb\tc", "a\\x0ab\\x09c"},
      {"carriage return, escape, bell, delete", "\r\x1b]0;T\x07\x7f", "\\x0d\\x1b]0;T\\x07\\x7f",
       "\\x0d\\x1b]0;T\\x07\\x7f"},
      {"C1 written in UTF-8 and as a bare byte", "\xC2\x9B" "2J \x9B", "\\u009b2J \\x9b", "\\u009b2J \\x9b"},
      {"direction overrides", "\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD\xE2\x80\xAE",
       "\\u202a\\u202b\\u202c\\u202d\\u202e", "\\u202a\\u202b\\u202c\\u202d\\u202e"},
      {"direction isolates", "\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9", "\\u2066\\u2067\\u2068\\u2069",
       "\\u2066\\u2067\\u2068\\u2069"},
      {"direction marks", "\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C", "\\u200e\\u200f\\u061c", "\\u200e\\u200f\\u061c"},
      {"zero width and invisible marks", "a\xE2\x80\x8B" "b\xEF\xBB\xBF" "c\xC2\xAD", "a\\u200bb\\ufeffc\\u00ad",
       "a\\u200bb\\ufeffc\\u00ad"},
      {"a format character past the first plane", "tag\xF3\xA0\x80\x81", "tag\\U000e0001", "tag\\U000e0001"},
      {"spaces, separators and private use stay", "\xC2\xA0\xE2\x80\xA8\xEE\x80\x80",
       "\xC2\xA0\xE2\x80\xA8\xEE\x80\x80", "\xC2\xA0\xE2\x80\xA8\xEE\x80\x80"},
      {"invalid UTF-8 stays", "\xC3 \xFF\xE2\xA0", "\xC3 \xFF\xE2\xA0", "\xC3 \xFF\xE2\xA0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(plugin::TerminalSafe(c.in), c.lines);
    EXPECT_EQ(plugin::TerminalSafe(c.in, ShownAs::Cell), c.cell);
    EXPECT_EQ(plugin::TerminalSafeSize(c.in), c.lines.size());
    EXPECT_EQ(plugin::TerminalSafeSize(c.in, ShownAs::Cell), c.cell.size());
  }
}

// A byte 0x80-0x9F is a C1 control to a terminal that reads bytes, alone or inside a UTF-8
// character ("\xC3\x9B" is U+00DB, and 0x9B the 8-bit CSI): for such a terminal both are
// escaped. A terminal that reads UTF-8 sees the character, which stays; a bare byte is never
// a character there, so it is escaped for both.
TEST(TerminalSafe, C1BytesAsTheTerminalReadsThem) {
  using plugin::TerminalReads;
  struct Case {
    const char* label;
    std::string in;
    std::string utf8;
    std::string bytes;
  };
  const Case cases[] = {
      {"U+00DB then a CSI's parameters", "\xC3\x9B" "2J", "\xC3\x9B" "2J", "\\u00db2J"},
      {"a bare 8-bit CSI", "\x9B" "2J", "\\x9b2J", "\\x9b2J"},
      {"C1 bytes in the second and third place", "\xC4\x9B \xE2\x82\xAC \xE6\x97\xA5", "\xC4\x9B \xE2\x82\xAC \xE6\x97\xA5",
       "\\u011b \\u20ac \\u65e5"},
      {"no C1 byte", "caf\xC3\xA9 \xE4\xB8\xAD", "caf\xC3\xA9 \xE4\xB8\xAD", "caf\xC3\xA9 \xE4\xB8\xAD"},
      {"U+009B itself", "\xC2\x9B", "\\u009b", "\\u009b"},
      {"a direction override", "\xE2\x80\xAE", "\\u202e", "\\u202e"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    for (ShownAs as : {ShownAs::Lines, ShownAs::Cell}) {
      EXPECT_EQ(plugin::TerminalSafe(c.in, as, TerminalReads::Utf8), c.utf8);
      EXPECT_EQ(plugin::TerminalSafe(c.in, as, TerminalReads::Bytes), c.bytes);
      EXPECT_EQ(plugin::TerminalSafeSize(c.in, as, TerminalReads::Bytes), c.bytes.size());
    }
  }
}

// The shown form and Quote read one table of hidden characters: whatever the shown form
// escapes, Quote escapes too, and the direction and format characters are escaped by both.
TEST(TerminalSafe, EscapesOnlyWhatQuoteHides) {
  int escaped = 0;
  for (uint32_t rune = 0x80; rune <= 0x10FFFF; ++rune) {
    if (rune >= 0xD800 && rune <= 0xDFFF) continue;
    const std::string text = Utf8(rune);
    if (plugin::TerminalSafeSize(text, ShownAs::Cell) == text.size()) continue;
    ++escaped;
    EXPECT_NE(plugin::Quote(text), "\"" + text + "\"") << std::hex << rune;
  }
  // C1 (32) and the format characters of the table (170).
  EXPECT_EQ(escaped, 32 + 170);
}

}  // namespace
