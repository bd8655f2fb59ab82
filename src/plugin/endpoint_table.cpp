#include "plugin/endpoint_table.h"

#include <cstdlib>
#include <string_view>

#include "plugin/endpoints.h"  // generated at configure time: the deployment's URLs

namespace plugin {

using common::Error;
using common::Result;
namespace {

struct Row {
  std::string_view api;
  std::string_view service;
};

// Tested in order; the first equal endpoint decides.
constexpr Row kRows[] = {
    {KX_API_ROW1, KX_SERVICE_STAGING_US},    {KX_API_ROW2, KX_SERVICE_STAGING_US},
    {KX_API_ROW3, KX_SERVICE_STAGING_UK},    {KX_API_ROW4, KX_SERVICE_STAGING_UK},
    {KX_API_ROW5, KX_SERVICE_PRODUCTION_US}, {KX_API_ROW6, KX_SERVICE_PRODUCTION_US},
};
constexpr std::string_view kDefaultService = KX_SERVICE_PRODUCTION_UK;

// Whether `url` is "https://" (any letter case) followed by a non-empty host name.
bool HttpsWithHost(std::string_view url) {
  constexpr std::string_view kScheme = "https://";
  if (url.size() < kScheme.size()) return false;
  for (size_t i = 0; i < kScheme.size(); ++i) {
    char c = url[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kScheme[i]) return false;
  }
  std::string_view authority = url.substr(kScheme.size());
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (!authority.empty() && authority.front() == '[') {
    const size_t close = authority.find(']');
    return close != std::string_view::npos && close > 1;
  }
  return !authority.empty() && authority.front() != ':';
}

}  // namespace

Result<std::string> ServiceURLFor(const std::string& api) {
  const char* override_url = std::getenv("KX_SERVICE_URL");
  if (override_url != nullptr && override_url[0] != '\0') {
    std::string url = override_url;
    // The access token goes wherever this points: only a TLS connection will do.
    if (!HttpsWithHost(url)) {
      return Error{"KX_SERVICE_URL must be an https:// URL with a host name; nothing was sent"};
    }
    // Request paths are appended to the URL: after a '?' or '#' they would become part of a
    // query or fragment, and every request would address the wrong resource.
    if (url.find_first_of("?#") != std::string::npos) {
      return Error{"KX_SERVICE_URL must not hold a '?' or '#' (the request paths are added to its end); "
                   "nothing was sent"};
    }
    if (url.back() == '/') url.pop_back();
    return url;
  }
  for (const Row& row : kRows) {
    if (row.api == api) return std::string(row.service);
  }
  return std::string(kDefaultService);
}

}  // namespace plugin
