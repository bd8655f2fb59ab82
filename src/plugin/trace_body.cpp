#include "plugin/trace_body.h"

#include <algorithm>
#include <vector>

#include "plugin/json_output.h"
#include "plugin/quote.h"
#include "plugin/reindent.h"

namespace plugin {
namespace {

// The index after the value at text[i], nested ones included.
size_t ValueEnd(std::string_view text, size_t i) {
  if (text[i] == '"') return JsonStringEnd(text, i);
  if (text[i] != '{' && text[i] != '[') return JsonScalarEnd(text, i);
  size_t depth = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"') {
      i = JsonStringEnd(text, i);
      continue;
    }
    if (c == '{' || c == '[') ++depth;
    if ((c == '}' || c == ']') && --depth == 0) return i + 1;
    ++i;
  }
  return i;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A member name's content with its escapes decoded as far as matching needs: \uXXXX of an
// ASCII character becomes that character, so that "pass\u0077ord" is a password too.
std::string DecodedName(std::string_view content) {
  std::string name;
  for (size_t i = 0; i < content.size(); ++i) {
    if (content[i] != '\\' || i + 1 >= content.size()) {
      name += content[i];
      continue;
    }
    const char e = content[++i];
    if (e == 'u' && i + 4 < content.size()) {
      int code = 0;
      bool hex = true;
      for (size_t k = 1; k <= 4; ++k) {
        const int d = HexDigit(content[i + k]);
        hex = hex && d >= 0;
        code = code * 16 + (d < 0 ? 0 : d);
      }
      if (hex) {
        name += code < 0x80 ? static_cast<char>(code) : '?';
        i += 4;
        continue;
      }
    }
    name += e;
  }
  return name;
}

// What is left of the limit; zero, never a wrapped count, once the shown text has passed it
// (a comma's new line and indent may pass it).
size_t RoomLeft(const std::string& out, size_t limit) {
  return out.size() < limit ? limit - out.size() : 0;
}

TracedBody TraceJson(std::string_view text, size_t limit, TerminalReads reads) {
  TracedBody traced;
  std::string& out = traced.text;
  std::vector<bool> objects;  // the open containers: true for an object
  bool expect_name = false;   // the next string is a member name
  bool secret = false;        // the member being read is a secret
  bool opened = false;        // the previous token opened a container
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (IsJsonSpace(c)) {
      ++i;
      continue;
    }
    if (out.size() >= limit) break;
    if (opened && c != '}' && c != ']') {
      AppendNewLine(out, objects.size());
      // The indent may reach the limit itself: what follows gets no room, not a wrapped one.
      if (out.size() >= limit) break;
    }
    const bool was_opened = opened;
    opened = false;
    if (c == ':') {
      out += ": ";
      ++i;
      if (secret) {  // the whole value goes, read only to find its end
        while (i < text.size() && IsJsonSpace(text[i])) ++i;
        if (i < text.size()) i = ValueEnd(text, i);
        out += '"';
        out += kHiddenValue;
        out += '"';
        secret = false;
      }
      continue;
    }
    switch (c) {
      case '{':
      case '[':
        out += c;
        objects.push_back(c == '{');
        expect_name = c == '{';
        opened = true;
        ++i;
        break;
      case '}':
      case ']':
        if (!objects.empty()) objects.pop_back();
        if (!was_opened) AppendNewLine(out, objects.size());
        out += c;
        expect_name = false;
        ++i;
        break;
      case ',':
        out += c;
        AppendNewLine(out, objects.size());
        expect_name = !objects.empty() && objects.back();
        ++i;
        break;
      case '"': {
        const size_t end = JsonStringEnd(text, i);
        if (expect_name) {
          secret = end - i >= 2 && SecretName(DecodedName(text.substr(i + 1, end - i - 2)));
          expect_name = false;
        }
        // A string longer than what is left of the limit is shown in part.
        const size_t room = RoomLeft(out, limit);
        i += AppendJsonString(out, text.substr(i, std::min(end - i, room)), reads);
        break;
      }
      default: {
        const size_t end = std::min(JsonScalarEnd(text, i), i + RoomLeft(out, limit));
        out.append(text.substr(i, end - i));
        i = std::max(end, i + 1);
      }
    }
  }
  traced.left_out = text.size() - std::min(i, text.size());
  return traced;
}

}  // namespace

bool SecretName(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (std::string_view word : {"token", "secret", "password", "key"}) {
    if (lower.find(word) != std::string::npos) return true;
  }
  return false;
}

TracedBody TraceBody(const std::string& body, size_t limit, TerminalReads reads) {
  if (IsJsonText(body)) return TraceJson(body, limit, reads);
  TracedBody traced;
  const std::string_view shown = std::string_view(body).substr(0, limit);
  traced.text = TerminalSafe(shown, ShownAs::Lines, reads);
  traced.left_out = body.size() - shown.size();
  return traced;
}

}  // namespace plugin
