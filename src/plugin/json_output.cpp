#include "plugin/json_output.h"

#include <cstdint>

#include "plugin/quote.h"
#include "plugin/reindent.h"

namespace plugin {

using common::Error;

namespace {

constexpr std::string_view kOptionNames[] = {"--output", "-output"};

// Whether the word is an output option; `rest` is what follows the name ("" or "=VALUE").
bool OutputWord(const std::string& word, std::string_view& rest) {
  for (std::string_view name : kOptionNames) {
    if (word.compare(0, name.size(), name) != 0) continue;
    rest = std::string_view(word).substr(name.size());
    if (rest.empty() || rest[0] == '=') return true;
  }
  return false;
}

Result<Output> OutputNamed(std::string_view value, std::string_view source) {
  if (value == "text") return Output::kText;
  if (value == "json") return Output::kJson;
  return Error{std::string(source) + " must be text or json, not " + Quote(std::string(value)) +
               "; nothing was sent"};
}

constexpr char kHex[] = "0123456789abcdef";

void Escape4(std::string& out, uint32_t unit) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(unit >> shift) & 0xF];
}

// JSON has only four-digit escapes: a character past U+FFFF is written as its surrogate pair.
void Escape(std::string& out, uint32_t rune) {
  if (rune < 0x10000) return Escape4(out, rune);
  rune -= 0x10000;
  Escape4(out, 0xD800 + (rune >> 10));
  Escape4(out, 0xDC00 + (rune & 0x3FF));
}

// What the terminal would be driven or misled by, and the line and paragraph separators, which
// some JSON readers (JavaScript's before ES2019) take for line ends.
bool Escaped(std::string_view character, uint32_t rune, TerminalReads reads) {
  return EscapedWhenShown(character, rune, reads) || rune == 0x2028 || rune == 0x2029;
}

// Appends the string token that starts at text[i] (its opening quote) and returns the index
// after its closing quote. Escapes stay as written.
size_t AppendString(std::string& out, std::string_view text, size_t i, TerminalReads reads) {
  out += '"';
  ++i;
  while (i < text.size() && text[i] != '"') {
    if (text[i] == '\\' && i + 1 < text.size()) {
      out.append(text.substr(i, 2));
      i += 2;
      continue;
    }
    uint32_t rune = 0;
    const size_t len = DecodeRune(text, i, rune);
    if (len == 0) {
      out += "\\ufffd";
      ++i;
    } else if (Escaped(text.substr(i, len), rune, reads)) {
      Escape(out, rune);
      i += len;
    } else {
      out.append(text.substr(i, len));
      i += len;
    }
  }
  out += '"';
  return i < text.size() ? i + 1 : i;
}

}  // namespace

Result<OutputChoice> ChooseOutput(std::vector<std::string> args, size_t from, const char* variable) {
  OutputChoice choice;
  // Empty is unset, as for the other variables kx reads.
  if (variable != nullptr && *variable != '\0') {
    Result<Output> named = OutputNamed(variable, kOutputVariable);
    if (!named) return named.error();
    choice.output = *named;
  }
  // The option wins over the variable; the last one given wins over the others.
  for (size_t i = from; i < args.size();) {
    if (args[i] == "--") break;
    std::string_view rest;
    if (!OutputWord(args[i], rest)) {
      ++i;
      continue;
    }
    std::string value;
    size_t taken = 1;
    if (!rest.empty()) {
      value = std::string(rest.substr(1));
    } else if (i + 1 < args.size()) {
      value = args[i + 1];
      taken = 2;
    } else {
      return Error{"--output needs a value, text or json; nothing was sent"};
    }
    Result<Output> named = OutputNamed(value, "--output");
    if (!named) return named.error();
    choice.output = *named;
    args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
               args.begin() + static_cast<std::ptrdiff_t>(i + taken));
  }
  choice.args = std::move(args);
  return choice;
}

void WriteJsonText(std::ostream& out, std::string_view json, TerminalReads reads) {
  // Written in pieces, so that a large answer is not held twice.
  constexpr size_t kPiece = size_t{64} << 10;
  std::string piece;
  piece.reserve(kPiece + 16);
  size_t i = 0;
  while (i < json.size()) {
    const char c = json[i];
    if (IsJsonSpace(c)) {
      ++i;
    } else if (c == '"') {
      i = AppendString(piece, json, i, reads);
    } else {
      piece += c;
      ++i;
    }
    if (piece.size() >= kPiece) {
      out << piece;
      piece.clear();
    }
  }
  piece += '\n';
  out << piece << std::flush;
}

size_t AppendJsonString(std::string& out, std::string_view token, TerminalReads reads) {
  return AppendString(out, token, 0, reads);
}

}  // namespace plugin
