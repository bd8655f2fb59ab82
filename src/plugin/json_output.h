// Output a program can read: the choice between today's text and JSON (--output or
// KX_OUTPUT), and JSON written as one document on stdout. A row of a group table that reads
// (Subcommand::reads) accepts the choice; its handler asks Call::Json() and writes with
// WriteJsonText or, for a service's answer, WriteJsonAnswer (request.h).
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "plugin/quote.h"

namespace plugin {

using common::Result;
using common::Status;

enum class Output { kText, kJson };

inline constexpr std::string_view kOutputVariable = "KX_OUTPUT";

// The command line with the output option taken out of the words from `from` on
// (--output VALUE, --output=VALUE, with one dash too; none after "--"), and the output it
// chose, else the one `variable` (the value of KX_OUTPUT; null or empty when unset) chose,
// else text.
// A value other than "text" or "json", or an option without a value, is an error that names
// the option or the variable.
struct OutputChoice {
  Output output = Output::kText;
  std::vector<std::string> args;
};
Result<OutputChoice> ChooseOutput(std::vector<std::string> args, size_t from, const char* variable);

// Writes a JSON text (IsJsonText) as one compact document and a line feed: key order, number
// texts and escapes as written, white space dropped, and in strings every character a
// terminal would escape (EscapedWhenShown, for a terminal that reads as `reads` says) and the
// line and paragraph separators written as \u escapes (a surrogate pair past U+FFFF); invalid
// UTF-8 becomes U+FFFD. Nothing written can drive a terminal.
void WriteJsonText(std::ostream& out, std::string_view json, TerminalReads reads);

// Appends the JSON string token at the start of `token` (its opening quote; the closing one
// may be missing) escaped as WriteJsonText escapes strings, and returns the bytes of `token`
// it took.
size_t AppendJsonString(std::string& out, std::string_view token, TerminalReads reads);

}  // namespace plugin
