#include "plugin/quote.h"

#include <cstdint>

namespace plugin {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// Decodes one UTF-8 sequence at `s[i]`; returns its length, or 0 when the bytes there are
// not a valid, shortest-form encoding of a scalar value.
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

struct Range {
  uint32_t lo, hi;
};

// Characters that print nothing visible or change how the rest of the line is shown:
// controls, spaces other than U+0020, line and paragraph separators, format characters
// (direction overrides among them), private-use characters and non-characters.
constexpr Range kHidden[] = {
    {0x0000, 0x001F},   {0x007F, 0x00A0},   {0x00AD, 0x00AD},   {0x0600, 0x0605},
    {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x0890, 0x0891},
    {0x08E2, 0x08E2},   {0x1680, 0x1680},   {0x180E, 0x180E},   {0x2000, 0x200F},
    {0x2028, 0x202F},   {0x205F, 0x2064},   {0x2066, 0x206F},   {0x3000, 0x3000},
    {0xE000, 0xF8FF},   {0xFDD0, 0xFDEF},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},
    {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3},
    {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F}, {0xF0000, 0x10FFFF},
};

bool Printable(uint32_t rune) {
  if ((rune & 0xFFFE) == 0xFFFE) return false;  // U+xxFFFE and U+xxFFFF are non-characters
  for (const Range& r : kHidden) {
    if (rune >= r.lo && rune <= r.hi) return false;
  }
  return true;
}

void AppendHex(std::string& out, uint32_t value, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
}

// Walks `text` for the terminal-safe form: calls keep(pos, len) for bytes shown as they are
// and escape(value, digits) for a control written as \x or \u and hex digits.
template <class Keep, class Escape>
void WalkControls(std::string_view text, Keep keep, Escape escape) {
  size_t start = 0;  // first byte not yet handed to keep
  for (size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    uint32_t rune = byte;
    size_t len = 1;
    bool control;
    if (byte < 0x80) {
      control = (byte < 0x20 && byte != '\n' && byte != '\t') || byte == 0x7F;
    } else {
      len = DecodeRune(text, i, rune);
      // A bare byte 0x80-0x9F is a control to a terminal that does not read UTF-8.
      control = len == 0 ? byte <= 0x9F : rune >= 0x80 && rune <= 0x9F;
      if (len == 0) len = 1;
    }
    if (control) {
      keep(start, i - start);
      if (byte < 0x80 || len == 1) {
        escape(byte, 2);
      } else {
        escape(rune, 4);
      }
      start = i + len;
    }
    i += len;
  }
  keep(start, text.size() - start);
}

}  // namespace

void AppendTerminalSafe(std::string& out, std::string_view text) {
  WalkControls(
      text, [&](size_t pos, size_t len) { out.append(text, pos, len); },
      [&](uint32_t value, int digits) {
        out += digits == 2 ? "\\x" : "\\u";
        AppendHex(out, value, digits);
      });
}

size_t TerminalSafeSize(std::string_view text) {
  size_t size = 0;
  WalkControls(
      text, [&](size_t, size_t len) { size += len; },
      [&](uint32_t, int digits) { size += 2 + static_cast<size_t>(digits); });
  return size;
}

std::string TerminalSafe(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendTerminalSafe(out, text);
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
