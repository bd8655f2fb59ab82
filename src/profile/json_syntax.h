// Wording of JSON syntax errors: the offending character and what was expected there.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace profile {

// Where the parser stood when it met the offending character.
enum class JsonContext {
  kValue,         // a value was expected (start, after ":", "[" or "," in an array)
  kKey,           // an object key was expected (after "{" or "," in an object)
  kAfterKey,      // ":" was expected
  kAfterMember,   // "," or "}" was expected
  kAfterElement,  // "," or "]" was expected
  kAfterTop,      // the text should have ended
};

// The error for an offending byte at `offset` of `input`, e.g.
// "json: line 1, column 3: invalid character 'x' looking for beginning of value".
// `inside` names the token that the byte broke ("string literal", ...) or is empty.
std::string JsonSyntaxError(std::string_view input, size_t offset, JsonContext context, std::string_view inside);

// "json: unexpected end of JSON input".
std::string JsonEndError();

// The last token that starts in input[0, limit): its start, its end (at most limit), and
// whether it is an unfinished string, number or literal still running at limit (so that a
// byte at limit breaks it rather than starting a token of its own).
struct JsonToken {
  size_t start = 0;
  size_t end = 0;
  bool found = false;
  bool running = false;
};
JsonToken LastJsonToken(std::string_view input, size_t limit);

// Whether input[0, end) ends in a whole JSON token. A JSON text that the reader rejects after
// reading `end` bytes was rejected for a whole token out of place (the parser) when this is
// true, and for a byte that broke off the token it was in (the lexer) when it is false.
bool EndsWholeJsonToken(std::string_view input, size_t end);

// The last non-blank byte before `offset`, or 0 at the start.
char PreviousSignificant(std::string_view input, size_t offset);

}  // namespace profile
