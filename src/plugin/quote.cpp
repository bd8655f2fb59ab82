#include "plugin/quote.h"

#include <cstdint>

namespace plugin {

size_t DecodeRune(std::string_view s, size_t i, uint32_t& rune) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b0 = byte(i);
  size_t len;
  uint32_t min;
  if (b0 < 0x80) {
    rune = b0;
    return 1;
  } else if ((b0 & 0xE0) == 0xC0) {
    len = 2, rune = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, rune = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, rune = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    rune = (rune << 6) | (byte(i + k) & 0x3F);
  }
  if (rune < min || rune > 0x10FFFF || (rune >= 0xD800 && rune <= 0xDFFF)) return 0;
  return len;
}

namespace {

constexpr char kHex[] = "0123456789abcdef";

// What a hidden character is. Shown text escapes the controls and the format characters
// (direction overrides and isolates, zero-width and invisible marks); Quote escapes them all.
enum class Hidden : uint8_t { Control, Space, Separator, Format, PrivateUse, NonCharacter };

struct Range {
  uint32_t lo, hi;
  Hidden kind;
};

// Characters that print nothing visible or change how the rest of the line is shown:
// controls, spaces other than U+0020, line and paragraph separators, format characters
// (direction overrides among them), private-use characters and non-characters.
constexpr Range kHidden[] = {
    {0x0000, 0x001F, Hidden::Control},     {0x007F, 0x009F, Hidden::Control},
    {0x00A0, 0x00A0, Hidden::Space},       {0x00AD, 0x00AD, Hidden::Format},
    {0x0600, 0x0605, Hidden::Format},      {0x061C, 0x061C, Hidden::Format},
    {0x06DD, 0x06DD, Hidden::Format},      {0x070F, 0x070F, Hidden::Format},
    {0x0890, 0x0891, Hidden::Format},      {0x08E2, 0x08E2, Hidden::Format},
    {0x1680, 0x1680, Hidden::Space},       {0x180E, 0x180E, Hidden::Format},
    {0x2000, 0x200A, Hidden::Space},       {0x200B, 0x200F, Hidden::Format},
    {0x2028, 0x2029, Hidden::Separator},   {0x202A, 0x202E, Hidden::Format},
    {0x202F, 0x202F, Hidden::Space},       {0x205F, 0x205F, Hidden::Space},
    {0x2060, 0x2064, Hidden::Format},      {0x2066, 0x206F, Hidden::Format},
    {0x3000, 0x3000, Hidden::Space},       {0xE000, 0xF8FF, Hidden::PrivateUse},
    {0xFDD0, 0xFDEF, Hidden::NonCharacter}, {0xFEFF, 0xFEFF, Hidden::Format},
    {0xFFF9, 0xFFFB, Hidden::Format},      {0x110BD, 0x110BD, Hidden::Format},
    {0x110CD, 0x110CD, Hidden::Format},    {0x13430, 0x1343F, Hidden::Format},
    {0x1BCA0, 0x1BCA3, Hidden::Format},    {0x1D173, 0x1D17A, Hidden::Format},
    {0xE0001, 0xE0001, Hidden::Format},    {0xE0020, 0xE007F, Hidden::Format},
    {0xF0000, 0x10FFFF, Hidden::PrivateUse},
};

const Range* FindHidden(uint32_t rune) {
  for (const Range& r : kHidden) {
    if (rune >= r.lo && rune <= r.hi) return &r;
  }
  return nullptr;
}

bool Printable(uint32_t rune) {
  if ((rune & 0xFFFE) == 0xFFFE) return false;  // U+xxFFFE and U+xxFFFF are non-characters
  return FindHidden(rune) == nullptr;
}

bool HoldsC1Byte(std::string_view character) {
  for (char c : character) {
    if (static_cast<unsigned char>(c) >= 0x80 && static_cast<unsigned char>(c) <= 0x9F) return true;
  }
  return false;
}

void AppendHex(std::string& out, uint32_t value, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
}

// Walks `text` for the terminal-safe form: calls keep(pos, len) for bytes shown as they are
// and escape(value, digits) for a character written as \x, \u or \U and hex digits.
template <class Keep, class Escape>
void WalkControls(std::string_view text, ShownAs as, TerminalReads reads, Keep keep, Escape escape) {
  const bool cell = as == ShownAs::Cell;
  size_t start = 0;  // first byte not yet handed to keep
  for (size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    uint32_t rune = byte;
    size_t len = 1;
    bool control;
    if (byte < 0x80) {
      // In a cell, a line feed or tab would break the row or push its border.
      const bool layout = byte == '\n' || byte == '\t';
      control = (byte < 0x20 && (cell || !layout)) || byte == 0x7F;
    } else {
      len = DecodeRune(text, i, rune);
      // A bare byte 0x80-0x9F is a control to a terminal that does not read UTF-8; such a
      // terminal takes one inside a character for a control too. A terminal that reads UTF-8
      // never sees a bare one as a character, so it is escaped for both.
      control = len == 0 ? byte <= 0x9F : EscapedWhenShown(text.substr(i, len), rune, reads);
      if (len == 0) len = 1;
    }
    if (control) {
      keep(start, i - start);
      if (byte < 0x80 || len == 1) {
        escape(byte, 2);
      } else {
        escape(rune, rune > 0xFFFF ? 8 : 4);
      }
      start = i + len;
    }
    i += len;
  }
  keep(start, text.size() - start);
}

}  // namespace

// A control or a format character, which can reorder or hide what follows it on the line.
bool EscapedWhenShown(std::string_view character, uint32_t rune, TerminalReads reads) {
  const Range* r = FindHidden(rune);
  if (r != nullptr && (r->kind == Hidden::Control || r->kind == Hidden::Format)) return true;
  return reads == TerminalReads::Bytes && HoldsC1Byte(character);
}

void AppendTerminalSafe(std::string& out, std::string_view text, ShownAs as, TerminalReads reads) {
  WalkControls(
      text, as, reads, [&](size_t pos, size_t len) { out.append(text, pos, len); },
      [&](uint32_t value, int digits) {
        out += digits == 2 ? "\\x" : digits == 4 ? "\\u" : "\\U";
        AppendHex(out, value, digits);
      });
}

size_t TerminalSafeSize(std::string_view text, ShownAs as, TerminalReads reads) {
  size_t size = 0;
  WalkControls(
      text, as, reads, [&](size_t, size_t len) { size += len; },
      [&](uint32_t, int digits) { size += 2 + static_cast<size_t>(digits); });
  return size;
}

std::string TerminalSafe(std::string_view text, ShownAs as, TerminalReads reads) {
  std::string out;
  out.reserve(text.size());
  AppendTerminalSafe(out, text, as, reads);
  return out;
}

std::string Quote(const std::string& text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    uint32_t rune = 0;
    size_t len = DecodeRune(text, i, rune);
    if (len == 0) {
      out += "\\x";
      AppendHex(out, static_cast<unsigned char>(text[i]), 2);
      ++i;
      continue;
    }
    switch (rune) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\v': out += "\\v"; break;
      default:
        if (Printable(rune)) {
          out.append(text, i, len);
        } else if (rune < 0x20 || rune == 0x7F) {
          out += "\\x";
          AppendHex(out, rune, 2);
        } else if (rune < 0x10000) {
          out += "\\u";
          AppendHex(out, rune, 4);
        } else {
          out += "\\U";
          AppendHex(out, rune, 8);
        }
    }
    i += len;
  }
  out += '"';
  return out;
}

}  // namespace plugin
