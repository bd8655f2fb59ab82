// Re-indentation of JSON answers without parsing them into values, so that key order,
// number texts and string escapes reach the console exactly as the service wrote them.
#include <algorithm>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "jsons/jsons.h"
#include "plugin/reindent.h"

namespace plugin {

using common::Error;
using common::Result;

bool IsJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

size_t JsonStringEnd(std::string_view text, size_t i) {
  for (++i; i < text.size() && text[i] != '"';) i += text[i] == '\\' ? 2 : 1;
  return i < text.size() ? i + 1 : text.size();
}

size_t JsonScalarEnd(std::string_view text, size_t i) {
  constexpr std::string_view kStructural = "{}[],:\"";
  while (i < text.size() && !IsJsonSpace(text[i]) && kStructural.find(text[i]) == std::string_view::npos) ++i;
  return i;
}

void AppendNewLine(std::string& out, size_t depth) {
  out += '\n';
  out.append(depth * 2, ' ');
}

namespace {

// The text must be valid JSON: that is what makes this simple scan sound. False when the
// result would grow past `limit`.
bool Relayout(const std::string& text, size_t limit, std::string& out) {
  out.reserve(std::min(limit, text.size() * 2));
  size_t depth = 0;
  bool opened = false;  // the previous token opened an object or array
  size_t i = 0;
  while (i < text.size()) {
    if (out.size() > limit) return false;
    char c = text[i];
    if (IsJsonSpace(c)) {
      if (depth == 0 && !out.empty()) {  // after the top-level value: kept as it is
        out.append(text, i, std::string::npos);
        break;
      }
      ++i;
      continue;
    }
    if (opened && c != '}' && c != ']') AppendNewLine(out, depth);
    bool was_opened = opened;
    opened = false;
    switch (c) {
      case '{':
      case '[':
        out += c;
        ++depth;
        opened = true;
        ++i;
        break;
      case '}':
      case ']':
        --depth;
        if (!was_opened) AppendNewLine(out, depth);
        out += c;
        ++i;
        break;
      case ',':
        out += c;
        AppendNewLine(out, depth);
        ++i;
        break;
      case ':':
        out += ": ";
        ++i;
        break;
      case '"': {
        const size_t end = JsonStringEnd(text, i);
        out.append(text, i, end - i);
        i = end;
        break;
      }
      default: {  // a number or a literal: copied as written
        const size_t end = JsonScalarEnd(text, i);
        out.append(text, i, end - i);
        i = end;
      }
    }
  }
  return out.size() <= limit;
}

// Whether text[begin, end) is a number as JSON writes it.
bool IsJsonNumber(const std::string& text, size_t begin, size_t end) {
  size_t i = begin;
  auto digits = [&] {
    const size_t from = i;
    while (i < end && text[i] >= '0' && text[i] <= '9') ++i;
    return i > from;
  };
  if (i < end && text[i] == '-') ++i;
  if (i < end && text[i] == '0') {
    ++i;
  } else if (!digits()) {
    return false;
  }
  if (i < end && text[i] == '.' && (++i, !digits())) return false;
  if (i < end && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < end && (text[i] == '+' || text[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == end;
}

// The text with each number outside strings written as 0. The library refuses a number
// beyond a double (1e400) although JSON has no such limit; this leaves it nothing to refuse,
// and changes nothing else about whether the text is JSON.
std::string NumbersAsZero(const std::string& text) {
  auto numeric = [](char c) {
    return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
  };
  std::string out;
  out.reserve(text.size());
  bool in_string = false;
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\' && i + 1 < text.size()) {
        out.append(text, i, 2);
        i += 2;
        continue;
      }
      in_string = c != '"';
    } else if (c == '"') {
      in_string = true;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      size_t end = i;
      while (end < text.size() && numeric(text[end])) ++end;
      if (IsJsonNumber(text, i, end)) {
        out += '0';
      } else {
        out.append(text, i, end - i);
      }
      i = end;
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

}  // namespace

bool IsJsonText(const std::string& text) {
  // The library would skip the one and stop reading at the other.
  bool bom = text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0;
  bool nul = text.find('\0') != std::string::npos;
  if (bom || nul) return false;
  std::optional<std::string> repaired = jsons::Repaired(text);
  const std::string& read = repaired ? *repaired : text;
  return nlohmann::json::accept(read) || nlohmann::json::accept(NumbersAsZero(read));
}

Result<std::string> Reindent(const std::string& body, size_t limit) {
  // Invalid UTF-8 bytes in strings pass through unchanged.
  if (!IsJsonText(body)) return std::string("\n");
  std::string out;
  if (!Relayout(body, limit, out)) {
    return Error{"The answer is too large to show re-indented (more than " +
                 std::to_string(limit >> 20) + " MiB)"};
  }
  out += '\n';
  return out;
}

}  // namespace plugin
