#include "plugin/endpoint_table.h"

#include <cstdlib>
#include <string_view>

#include "plugin/endpoints.h"  // generated at configure time: the deployment's URLs

namespace kx {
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

}  // namespace

std::string ServiceURLFor(const std::string& api) {
  const char* override_url = std::getenv("KX_SERVICE_URL");
  if (override_url != nullptr && override_url[0] != '\0') {
    std::string url = override_url;
    if (url.back() == '/') url.pop_back();
    return url;
  }
  for (const Row& row : kRows) {
    if (row.api == api) return std::string(row.service);
  }
  return std::string(kDefaultService);
}

}  // namespace kx
