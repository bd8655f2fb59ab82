// What every subcommand shares: the console with its colour decision, the request sender's
// four headers, the status test, and the re-indenter of JSON answers.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "common/result.h"
#include "jsons/jsonobj.h"
#include "plugin/http_client.h"

namespace kx {

// Output streams and the colour and terminal decisions, made once at start.
class Console {
 public:
  Console(std::ostream& out, std::ostream& err, bool color, bool terminal = false);

  // Colour only when stdout is a terminal and CF_COLOR is not exactly "false".
  static bool ColorFromEnvironment();
  // Whether stdout, where everything but the option parser's usage goes, is a terminal.
  static bool StdoutIsTerminal();

  // Text from outside (the service, the host) as it may reach the console: on a terminal
  // with control characters escaped (TerminalSafe), so that it cannot drive the terminal;
  // otherwise unchanged, byte for byte.
  std::string Shown(std::string_view text) const;
  bool Terminal() const { return terminal_; }

  std::ostream& out;
  std::ostream& err;

  std::string Success(const std::string& text) const;  // bold green
  std::string Failure(const std::string& text) const;  // bold red
  std::string Warning(const std::string& text) const;  // bold magenta

 private:
  bool color_;
  bool terminal_;
};

// "Failed: " and the answer's body.
Error Failed(const HttpResponse& response);

// The JSON object of a service answer. Text that is no JSON object gives an empty object,
// which the commands show as no entries; an answer whose values would take more memory than
// reading may spend is an error.
Result<jsons::JsonObj> ReadAnswer(const std::string& body);

// Re-lays a JSON text token by token (two spaces per level), appending a line feed; a text
// that is not valid JSON gives a single line feed. The indentation grows with the square of
// the nesting depth, so a re-laid text larger than `limit` bytes is refused with an error
// rather than built.
inline constexpr size_t kReindentLimit = size_t{64} << 20;
Result<std::string> Reindent(const std::string& body, size_t limit = kReindentLimit);

// One word made safe as a single URL path segment: every byte except A-Z a-z 0-9 - . _ ~
// is written as %XX, and so are the dots of a word "." or "..", so that no word can change
// which resource is addressed.
std::string PathSegment(const std::string& word);

}  // namespace kx
