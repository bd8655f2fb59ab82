// CF_TRACE for kx's own requests, laid out as cf's trace is ("REQUEST: [time]", the request
// line, headers and body; "RESPONSE: [time]", the status line, headers and body), with every
// secret hidden: the values of Authorization, Proxy-Authorization, Cookie, Set-Cookie and
// X-Auth-* headers, and secret JSON members by structure (trace_body.h).
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/append_file.h"
#include "plugin/quote.h"

namespace plugin {

using Headers = std::vector<std::pair<std::string, std::string>>;

class Trace {
 public:
  // What CF_TRACE's value asks for: "true" (any case) traces to `err`; unset, empty or "false"
  // (any case) traces nothing (null); anything else is a file to append to, created with mode
  // 0600. A file that cannot be opened is a warning on `err` and no trace. What comes from
  // outside is escaped for a terminal that reads as `reads` says.
  static std::unique_ptr<Trace> FromSetting(const char* value, std::ostream& err,
                                            TerminalReads reads = TerminalReads::Utf8);

  // A request as it goes out.
  void Request(const std::string& method, const std::string& url, const Headers& headers,
               const std::string* body);
  // An answer: the head as it came (status line and header lines, CRLF or LF), and the body.
  void Response(long status, std::string_view head, const std::string& body);
  // A request that got no answer, with the client's text (proxy secrets already masked).
  void Failure(std::string_view error);

 private:
  Trace(std::ostream& err, std::optional<platform::AppendFile> file, TerminalReads reads)
      : err_(err), file_(std::move(file)), reads_(reads) {}
  // Writes one entry; a write that fails is a warning on `err` once and ends the trace.
  void Put(const std::string& entry);

  std::ostream& err_;
  std::optional<platform::AppendFile> file_;  // none: the entries go to err_
  TerminalReads reads_;
  bool broken_ = false;
};

// Whether a header's value is a secret the trace hides.
bool SecretHeader(std::string_view name);

// The time of a trace entry, UTC, as "2006-01-02T15:04:05Z".
std::string TraceTime();

}  // namespace plugin
