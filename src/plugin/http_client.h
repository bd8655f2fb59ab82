// HTTPS requests to the service. The interface lets commands be tested with a fake sender.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"

namespace plugin {

using common::Result;

class Trace;

struct HttpRequest {
  std::string method;  // "GET", "POST", "PUT", "DELETE"
  std::string url;
  std::optional<std::string> body;  // none for GET and DELETE
  // In the order they are to be sent; a name may repeat.
  std::vector<std::pair<std::string, std::string>> headers;
};

struct HttpResponse {
  long status = 0;
  std::string body;
};

class HttpSender {
 public:
  virtual ~HttpSender() = default;
  // An answer of any status, or the client's error when no answer arrived.
  virtual Result<HttpResponse> Send(const HttpRequest& request) = 0;
};

// The real sender on libcurl: proxies and CA from the environment, our own redirect loop.
class CurlSender : public HttpSender {
 public:
  // `trace`, when given, is told of every request and answer (CF_TRACE).
  explicit CurlSender(Trace* trace = nullptr) : trace_(trace) {}
  Result<HttpResponse> Send(const HttpRequest& request) override;

 private:
  Trace* trace_;
};

// Nothing when `code` (a libcurl CURLcode from setting an option) is success, else the error
// naming `option`: one this libcurl lacks, or a value it refuses; `needed_for`, when given,
// says what the option is for.
common::Status CurlOptionStatus(int code, std::string_view option, std::string_view needed_for = {});

// One word made safe as a single URL path segment: every byte except A-Z a-z 0-9 - . _ ~
// is written as %XX, and so are the dots of a word "." or "..", so that no word can change
// which resource is addressed.
std::string PathSegment(const std::string& word);

}  // namespace plugin
