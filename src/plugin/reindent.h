// Re-indentation of JSON answers for the console.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/result.h"

namespace plugin {

using common::Result;

// Whether `text` is one JSON text as answers are read: invalid UTF-8 in strings is taken as a
// lenient reader takes it, numbers of any size are numbers, and a byte-order mark or a NUL
// byte is never JSON.
bool IsJsonText(const std::string& text);

// Re-lays a JSON text token by token (two spaces per level), appending a line feed; a text
// that is not valid JSON (IsJsonText) gives a single line feed. The indentation grows with
// the square of the nesting depth, so a re-laid text larger than `limit` bytes is refused
// with an error rather than built.
inline constexpr size_t kReindentLimit = size_t{64} << 20;
Result<std::string> Reindent(const std::string& body, size_t limit = kReindentLimit);

// The pieces of a token-by-token scan of a JSON text, shared by Reindent, the trace and the
// JSON output. The index after the string token at text[i] (its opening quote), or the text's
// end; the index after the number or literal at text[i].
bool IsJsonSpace(char c);
size_t JsonStringEnd(std::string_view text, size_t i);
size_t JsonScalarEnd(std::string_view text, size_t i);
// A line feed and the indent of `depth` levels, two spaces each.
void AppendNewLine(std::string& out, size_t depth);

}  // namespace plugin
