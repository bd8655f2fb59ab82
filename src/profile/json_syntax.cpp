/*
 * Words JSON syntax errors and finds token boundaries by scanning the text byte by byte. The
 * message builder turns a byte offset into a line and column, names the byte found there, and adds
 * either what was expected or the token that was broken. Both token scanners start at the first
 * byte, since whether a quote opens or closes a string depends on what came before it. One stops
 * at its limit and tolerates malformed text; the other reads past its end to see whether a token
 * continues. No state is kept between calls.
 */
#include "profile/json_syntax.h"

#include <nlohmann/json.hpp>

#include <cstdio>

#include "profile/utf8.h"

namespace profile {
namespace {

// Exactly the four whitespace bytes JSON allows; isspace would also take vertical tab and form
// feed.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string_view Expectation(JsonContext context) {
  switch (context) {
    case JsonContext::kValue:
      return "looking for beginning of value";
    case JsonContext::kKey:
      return "looking for beginning of object key string";
    case JsonContext::kAfterKey:
      return "after object key";
    case JsonContext::kAfterMember:
      return "after object key:value pair";
    case JsonContext::kAfterElement:
      return "after array element";
    case JsonContext::kAfterTop:
      return "after top-level value";
  }
  return "";
}

// The offset must lie inside the input, because the byte is read unchecked.
std::string Describe(std::string_view input, size_t offset) {
  // Unsigned, so that a byte such as 0xE9 prints as 0xe9 and not sign-extended.
  const auto c = static_cast<unsigned char>(input[offset]);
  char buf[32];
  if (c >= 0x20 && c < 0x7F) {
    if (c == '\'') return "character '\\''";
    return std::string("character '") + static_cast<char>(c) + "'";
  }
  size_t len = 0;
  const long cp = DecodeUtf8(input, offset, len);
  if (cp < 0) {
    std::snprintf(buf, sizeof buf, "UTF-8 byte 0x%02x", c);
    return buf;
  }
  std::snprintf(buf, sizeof buf, "character U+%04lX", cp);
  std::string text = buf;
  if (cp == 0xFEFF) text += " (byte-order mark)";
  return text;
}

}  // namespace

std::string JsonSyntaxError(std::string_view input, size_t offset, JsonContext context, std::string_view inside) {
  size_t line = 1;
  size_t line_start = 0;
  for (size_t i = 0; i < offset; ++i) {
    if (input[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  std::string text = "json: line " + std::to_string(line) + ", column " + std::to_string(offset - line_start + 1) +
                     ": invalid " + Describe(input, offset) + " ";
  if (inside.empty()) {
    text += Expectation(context);
  } else {
    text += "in ";
    text += inside;
  }
  return text;
}

std::string JsonEndError() { return "json: unexpected end of JSON input"; }

// The limit must not exceed the input's size. Each token overwrites the previous one, so blank
// input leaves found false.
JsonToken LastJsonToken(std::string_view in, size_t limit) {
  JsonToken last;
  size_t i = 0;
  while (i < limit) {
    if (IsBlank(in[i])) {
      ++i;
      continue;
    }
    last = JsonToken{i, i, true, false};
    const char c = in[i];
    if (c == '"') {
      ++i;
      while (i < limit && in[i] != '"') i += in[i] == '\\' ? 2 : 1;
      // An escape skips two bytes and may step past the limit, so the test is >= and the end is
      // clamped to the limit.
      last.running = i >= limit;
      i = last.running ? limit : i + 1;
    } else if (c == '-' || IsDigit(c)) {
      // JSON's number grammar, so that "01" is two tokens as the parser sees it.
      if (in[i] == '-') ++i;
      if (i < limit && in[i] == '0') {
        ++i;
      } else {
        while (i < limit && IsDigit(in[i])) ++i;
      }
      if (i < limit && in[i] == '.') {
        ++i;
        while (i < limit && IsDigit(in[i])) ++i;
      }
      if (i < limit && (in[i] == 'e' || in[i] == 'E')) {
        ++i;
        if (i < limit && (in[i] == '+' || in[i] == '-')) ++i;
        while (i < limit && IsDigit(in[i])) ++i;
      }
      // "1." or "-" cut at the limit still needs a digit and is running; "12" could already stand
      // as a number and is not.
      last.running = i == limit && !IsDigit(in[i - 1]);
    } else if (IsLetter(c)) {
      while (i < limit && IsLetter(in[i])) ++i;
      const std::string_view word = in.substr(last.start, i - last.start);
      last.running = false;
      if (i == limit) {
        for (std::string_view literal : {"true", "false", "null"}) {
          // "tru" at the limit is running; "true" is complete and "trx" begins no literal, so
          // neither is.
          if (word.size() < literal.size() && literal.substr(0, word.size()) == word) last.running = true;
        }
      }
    } else {
      ++i;
    }
    last.end = i;
  }
  return last;
}

bool EndsWholeJsonToken(std::string_view in, size_t end) {
  if (end == 0 || end > in.size()) return false;
  size_t i = 0;
  for (;;) {
    while (i < end && IsBlank(in[i])) ++i;
    // Only blanks remained, so the prefix ends in whitespace and not in a token.
    if (i >= end) return false;
    const size_t start = i;
    const char c = in[i];
    if (c == '{' || c == '}' || c == '[' || c == ']' || c == ':' || c == ',') {
      i = start + 1;
    } else if (c == '"') {
      ++i;
      while (i < in.size() && in[i] != '"') i += in[i] == '\\' ? 2 : 1;
      // Here i is at the closing quote, or past the input if there is none. With end 4, "ab" in
      // quotes closes at 3 and goes to the reader; with end 3 the quote lies beyond, so the answer
      // is false.
      if (i >= end - 1) {
        // The token the reader stopped in; whole only when it closes at the end and nothing
        // in between (an escape, a byte) is broken, which the reader itself decides.
        return i == end - 1 && nlohmann::json::accept(in.begin() + static_cast<std::ptrdiff_t>(start),
                                                            in.begin() + static_cast<std::ptrdiff_t>(end));
      }
      ++i;
    } else if (c == '-' || IsDigit(c)) {
      // The number grammar, as strictly as the reader: a sign, a dot or an exponent mark must
      // be followed by a digit, else the next byte breaks the number.
      auto digits = [&] {
        const size_t from = i;
        while (i < in.size() && IsDigit(in[i])) ++i;
        return i > from;
      };
      bool broken = false;
      if (in[i] == '-') ++i;
      if (i < in.size() && in[i] == '0') {
        ++i;
      } else {
        broken = !digits();
      }
      if (!broken && i < in.size() && in[i] == '.') {
        ++i;
        broken = !digits();
      }
      if (!broken && i < in.size() && (in[i] == 'e' || in[i] == 'E')) {
        ++i;
        if (i < in.size() && (in[i] == '+' || in[i] == '-')) ++i;
        broken = !digits();
      }
      if (broken) return false;  // before `end`, or `end` is the breaking byte
    } else {
      for (std::string_view literal : {"true", "false", "null"}) {
        if (literal[0] == c) {
          // substr shortens at the end of the input, so a cut-off literal compares unequal instead
          // of reading out of bounds.
          if (in.substr(start, literal.size()) != literal) return false;
          i = start + literal.size();
        }
      }
      if (i == start) return false;  // no token begins with this byte
    }
    // A token reaching past the end was cut: for "123" with end 2, i is 3 and the result is false.
    // A token stopping earlier lets the loop go on.
    if (i >= end) return i == end;
  }
}

char PreviousSignificant(std::string_view input, size_t offset) {
  while (offset > 0) {
    // Decrementing first leaves out the byte at offset itself and keeps the unsigned index from
    // wrapping at 0.
    --offset;
    if (!IsBlank(input[offset])) return input[offset];
  }
  return 0;
}

}  // namespace profile
