#include "plugin/request.h"

#include "plugin/consts.h"
#include "plugin/kx_cli.h"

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

}  // namespace

Error AnswerFailure(const HttpResponse& response) { return Error{"Failed: " + response.body}; }

Result<jsons::JsonObj> ReadAnswer(const std::string& body) {
  jsons::JsonObj object = jsons::NewJsonObj();
  Status loaded = object.Load(body);
  if (loaded && jsons::IsTooLarge(*loaded)) {
    return Error{"The answer is too large to read (its values would take more than " +
                 std::to_string(jsons::LoadBudget(body.size()) >> 20) + " MiB of memory)"};
  }
  // Not an answer without an object: showing nothing would pass a cut-short list for the list.
  if (loaded && jsons::IsOutOfMemory(*loaded)) return Error{std::string(kNotEnoughMemory)};
  if (loaded) return jsons::NewJsonObj();  // no JSON object: nothing to show
  return object;
}

Result<HttpResponse> KestrixCmd::doRequest(HttpRequest request) {
  auto& headers = request.headers;
  std::erase_if(headers, [](const auto& header) { return SameName(header.first, "Connection"); });
  headers.emplace_back("Connection", "Close");
  headers.emplace_back("Content-Type", "application/json");
  headers.emplace_back("X-Auth-Token", AccessToken);
  headers.emplace_back("X-Auth-Project-Id", ProjectId);
  return sender.Send(request);
}

Result<HttpResponse> KestrixCmd::doRequestOk(HttpRequest request) {
  Result<HttpResponse> answer = doRequest(std::move(request));
  if (answer && answer->status != 200) return AnswerFailure(*answer);
  return answer;
}

}  // namespace plugin
