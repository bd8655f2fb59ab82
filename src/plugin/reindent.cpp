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
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool IsStructural(char c) {
  return c == '{' || c == '}' || c == '[' || c == ']' || c == ',' || c == ':' || c == '"';
}

void NewLine(std::string& out, int depth) {
  out += '\n';
  out.append(static_cast<size_t>(depth) * 2, ' ');
}

// The text must be valid JSON: that is what makes this simple scan sound. False when the
// result would grow past `limit`.
bool Relayout(const std::string& text, size_t limit, std::string& out) {
  out.reserve(std::min(limit, text.size() * 2));
  int depth = 0;
  bool opened = false;  // the previous token opened an object or array
  size_t i = 0;
  while (i < text.size()) {
    if (out.size() > limit) return false;
    char c = text[i];
    if (IsSpace(c)) {
      if (depth == 0 && !out.empty()) {  // after the top-level value: kept as it is
        out.append(text, i, std::string::npos);
        break;
      }
      ++i;
      continue;
    }
    if (opened && c != '}' && c != ']') NewLine(out, depth);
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
        if (!was_opened) NewLine(out, depth);
        out += c;
        ++i;
        break;
      case ',':
        out += c;
        NewLine(out, depth);
        ++i;
        break;
      case ':':
        out += ": ";
        ++i;
        break;
      case '"': {
        size_t end = i + 1;
        while (text[end] != '"') end += text[end] == '\\' ? 2 : 1;
        out.append(text, i, end + 1 - i);
        i = end + 1;
        break;
      }
      default: {  // a number or a literal: copied as written
        size_t end = i;
        while (end < text.size() && !IsSpace(text[end]) && !IsStructural(text[end])) ++end;
        out.append(text, i, end - i);
        i = end;
      }
    }
  }
  return out.size() <= limit;
}

}  // namespace

Result<std::string> Reindent(const std::string& body, size_t limit) {
  // A byte-order mark or a NUL byte is never valid JSON, although the library would skip
  // the one and stop reading at the other.
  bool bom = body.size() >= 3 && body.compare(0, 3, "\xEF\xBB\xBF") == 0;
  bool nul = body.find('\0') != std::string::npos;
  if (bom || nul) return std::string("\n");
  // Invalid UTF-8 in strings is accepted as a lenient reader accepts it; the bytes themselves
  // pass through unchanged.
  {
    std::optional<std::string> repaired = jsons::Repaired(body);
    if (!nlohmann::json::accept(repaired ? *repaired : body)) return std::string("\n");
  }
  std::string out;
  if (!Relayout(body, limit, out)) {
    return Error{"The answer is too large to show re-indented (more than " +
                 std::to_string(limit >> 20) + " MiB)"};
  }
  out += '\n';
  return out;
}

}  // namespace plugin
