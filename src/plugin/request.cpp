#include "plugin/request.h"

#include <optional>

#include "plugin/consts.h"
#include "plugin/json_output.h"
#include "plugin/kx_cli.h"
#include "plugin/quote.h"
#include "plugin/reindent.h"

namespace plugin {

using common::Error;
using common::Status;
using common::Result;
namespace {

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Enough of an unreadable answer to tell a login page from a gateway's error page.
constexpr size_t kShownStart = 200;

bool IsJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The first byte after JSON white space; none for a blank body.
std::optional<char> FirstByte(const std::string& body) {
  for (char c : body) {
    if (!IsJsonSpace(c)) return c;
  }
  return std::nullopt;
}

// The failure for an answer that is not `what`, quoting the body or, when longer, its first
// bytes (not cutting a UTF-8 sequence); quoted, it stays on one line and cannot drive a
// terminal.
Error NotA(const std::string& what, const std::string& body) {
  const std::string head = "Failed: the service's answer is not " + what;
  if (body.size() <= kShownStart) return Error{head + ": " + Quote(body)};
  size_t cut = kShownStart;
  for (int back = 0; back < 3 && (static_cast<unsigned char>(body[cut]) & 0xC0) == 0x80; ++back) {
    --cut;
  }
  return Error{head + "; it begins " + Quote(body.substr(0, cut))};
}

}  // namespace

Error AnswerFailure(const HttpResponse& response) { return Error{"Failed: " + response.body}; }

Status UnreadableAnswer(const std::string& body, AnswerKind kind) {
  const std::optional<char> first = FirstByte(body);
  if (!first) return {};
  if (!IsJsonText(body)) return NotA("JSON", body);
  if (kind == AnswerKind::kJsonObject && *first != '{') return NotA("a JSON object", body);
  return {};
}

Result<jsons::JsonObj> ReadAnswer(const std::string& body, AnswerKind kind) {
  jsons::JsonObj object = jsons::NewJsonObj();
  Status loaded = object.Load(body);
  if (!loaded.ok() && jsons::IsTooLarge(loaded.error())) {
    return Error{"The answer is too large to read (its values would take more than " +
                 std::to_string(jsons::LoadBudget(body.size()) >> 20) + " MiB of memory)"};
  }
  // Not an answer without an object: showing nothing would pass a cut-short list for the list.
  if (!loaded.ok() && jsons::IsOutOfMemory(loaded.error())) return Error{std::string(kNotEnoughMemory)};
  // The common case costs one reading; the rule looks at everything else (reading takes
  // null, and skips a byte-order mark, which the rule does not).
  if (loaded.ok() && FirstByte(body) == '{') return object;
  if (Status unreadable = UnreadableAnswer(body, kind); !unreadable.ok()) return unreadable.error();
  return jsons::NewJsonObj();  // blank, or JSON of another kind: nothing to show
}

Status WriteJsonAnswer(std::ostream& out, const std::string& body, AnswerKind kind, TerminalReads reads) {
  if (!FirstByte(body)) {
    out << "null\n" << std::flush;
    return {};
  }
  if (Status unreadable = UnreadableAnswer(body, kind); !unreadable.ok()) return unreadable;
  WriteJsonText(out, body, reads);
  return {};
}

Result<HttpResponse> KestrixCmd::doRequest(HttpRequest request) const {
  auto& headers = request.headers;
  std::erase_if(headers, [](const auto& header) { return SameName(header.first, "Connection"); });
  headers.emplace_back("Connection", "Close");
  headers.emplace_back("Content-Type", "application/json");
  headers.emplace_back("X-Auth-Token", login_.AccessToken);
  headers.emplace_back("X-Auth-Project-Id", login_.ProjectId);
  return sender_.Send(request);
}

Result<HttpResponse> KestrixCmd::doRequestOk(HttpRequest request) const {
  Result<HttpResponse> answer = doRequest(std::move(request));
  if (answer && answer->status != 200) return AnswerFailure(*answer);
  return answer;
}

}  // namespace plugin
