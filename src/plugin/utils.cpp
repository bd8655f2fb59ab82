/*
 * Colours and escapes text for the console, reads JSON answers, encodes URL path segments and
 * sends requests with the service's headers added. Console keeps the colour and terminal decisions
 * it was constructed with, and its methods only consult them. The remaining functions share no
 * state, except that doRequest reads the token and project id from its object.
 */
#include "plugin/utils.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "plugin/kx_cli.h"
#include "plugin/quote.h"

namespace kx {
namespace {

// With colour on, Success("OK") gives ESC[32;1mOK ESC[0m without the blank. The text itself is not
// escaped, so outside text has to go through Shown first; escaping afterwards would hit the colour
// codes too.
std::string Colored(bool color, const char* code, const std::string& text) {
  if (!color) return text;
  return std::string("\x1b[") + code + ";1m" + text + "\x1b[0m";
}

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

Console::Console(std::ostream& o, std::ostream& e, bool color, bool terminal)
    : out(o), err(e), color_(color), terminal_(terminal) {}

bool Console::ColorFromEnvironment() {
  // CF_COLOR can only turn colour off: "true" does not force it into a pipe.
  const char* setting = std::getenv("CF_COLOR");
  if (setting != nullptr && std::strcmp(setting, "false") == 0) return false;
  return isatty(STDOUT_FILENO) == 1;
}

bool Console::StdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

std::string Console::Shown(std::string_view text) const {
  return terminal_ ? TerminalSafe(text) : std::string(text);
}

std::string Console::Success(const std::string& text) const { return Colored(color_, "32", text); }
std::string Console::Failure(const std::string& text) const { return Colored(color_, "31", text); }
std::string Console::Warning(const std::string& text) const { return Colored(color_, "35", text); }

Error Failed(const HttpResponse& response) { return Error{"Failed: " + response.body}; }

Result<jsons::JsonObj> ReadAnswer(const std::string& body) {
  jsons::JsonObj object = jsons::NewJsonObj();
  Status loaded = object.Load(body);
  // A Status that tests true holds an error. Size is checked first, or the next test would turn a
  // too large answer into an empty object.
  if (loaded && jsons::IsTooLarge(*loaded)) {
    return Error{"The answer is too large to read (its values would take more than " +
                 std::to_string(jsons::LoadBudget(body.size()) >> 20) + " MiB of memory)"};
  }
  if (loaded) return jsons::NewJsonObj();  // no JSON object: nothing to show
  return object;
}

std::string PathSegment(const std::string& word) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // "." and ".." would be read as dot segments and address a parent resource.
  const bool dots = word == "." || word == "..";
  std::string out;
  // Unsigned, so that bytes from 0x80 up give a valid index into kHex. "a/b" becomes "a%2Fb", ".."
  // becomes "%2E%2E", and "v1.2" stays as it is.
  for (unsigned char c : word) {
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || (c == '.' && !dots) || c == '_' || c == '~';
    if (unreserved) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

Result<HttpResponse> KestrixCmd::doRequest(HttpRequest request) {
  auto& headers = request.headers;
  // Must run before the append below, or it would remove the new header as well. The request is a
  // by-value parameter, so the caller's own header list stays unchanged.
  std::erase_if(headers, [](const auto& header) { return SameName(header.first, "Connection"); });
  headers.emplace_back("Connection", "Close");
  headers.emplace_back("Content-Type", "application/json");
  headers.emplace_back("X-Auth-Token", AccessToken);
  headers.emplace_back("X-Auth-Project-Id", ProjectId);
  return sender.Send(request);
}

}  // namespace kx
