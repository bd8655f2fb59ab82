#include <gtest/gtest.h>

#include <cstdlib>

#include "plugin/endpoint_table.h"
#include "plugin/endpoints.h"
#include "support/portable.h"

namespace {

// The chosen URL, or "ERROR " and the error's text.
std::string Chosen(const std::string& api) {
  common::Result<std::string> url = plugin::ServiceURLFor(api);
  return url ? *url : "ERROR " + url.error().text;
}

class EndpointTable : public ::testing::Test {
 protected:
  void SetUp() override { kxtest::UnsetEnv("KX_SERVICE_URL"); }
  void TearDown() override { kxtest::UnsetEnv("KX_SERVICE_URL"); }
};

TEST_F(EndpointTable, EveryRowAndTheDefault) {
  struct Case {
    std::string api, service;
  } cases[] = {
      {KX_API_ROW1, KX_SERVICE_STAGING_US},
      {KX_API_ROW2, KX_SERVICE_STAGING_US},
      {KX_API_ROW3, KX_SERVICE_STAGING_UK},
      {KX_API_ROW4, KX_SERVICE_STAGING_UK},
      {KX_API_ROW5, KX_SERVICE_PRODUCTION_US},
      {KX_API_ROW6, KX_SERVICE_PRODUCTION_US},
      // Byte equality only: no trimming, no case folding, the scheme counts.
      {std::string(KX_API_ROW2) + "/", KX_SERVICE_PRODUCTION_UK},
      {" " + std::string(KX_API_ROW1), KX_SERVICE_PRODUCTION_UK},
      {"HTTPS://API.US-STAGE.CF.VELTRA.EXAMPLE", KX_SERVICE_PRODUCTION_UK},
      {"http" + std::string(KX_API_ROW5).substr(5), KX_SERVICE_PRODUCTION_UK},
      {"", KX_SERVICE_PRODUCTION_UK},
      {"https://api.uk.cf.veltra.example", KX_SERVICE_PRODUCTION_UK},
  };
  for (const auto& c : cases) EXPECT_EQ(c.service, Chosen(c.api)) << c.api;
}

TEST_F(EndpointTable, TheConfiguredUrlsAreDistinct) {
  // Rows 2 and 3 differ only in region; a copy-paste slip would hide here.
  EXPECT_NE(std::string(KX_SERVICE_STAGING_US), KX_SERVICE_STAGING_UK);
  EXPECT_NE(std::string(KX_SERVICE_PRODUCTION_US), KX_SERVICE_PRODUCTION_UK);
  EXPECT_NE(std::string(KX_API_ROW2), KX_API_ROW3);
}

TEST_F(EndpointTable, OverrideVariable) {
  struct Case {
    const char* value;
    std::string service;
  } cases[] = {
      {"https://127.0.0.1:8443", "https://127.0.0.1:8443"},
      {"https://127.0.0.1:8443/", "https://127.0.0.1:8443"},
      {"https://h/base//", "https://h/base/"},  // one slash only
      {"", KX_SERVICE_STAGING_US},              // empty: the table decides
      {"HTTPS://h", "HTTPS://h"},               // the scheme in any letter case
      {"hTTpS://user@h:1/p", "hTTpS://user@h:1/p"},
      {"https://[::1]:8443", "https://[::1]:8443"},
  };
  for (const auto& c : cases) {
    kxtest::SetEnv("KX_SERVICE_URL", c.value);
    EXPECT_EQ(c.service, Chosen(KX_API_ROW1)) << c.value;
  }
}

// The access token goes wherever the variable points: anything but https:// with a host name
// is refused before a request exists.
TEST_F(EndpointTable, OverrideMustBeHttpsWithAHost) {
  const std::string refused = "ERROR KX_SERVICE_URL must be an https:// URL with a host name; nothing was sent";
  for (const char* value : {"http://127.0.0.1:8443", "HTTP://svc.example", "ftp://svc.example", "svc.example",
                            "//svc.example", "https:/svc.example", "https://", "https:///v2", "https://:443",
                            "https://user@/", "https://?q", "https://[]", "https://[::1", " https://h", "httpss://h"}) {
    kxtest::SetEnv("KX_SERVICE_URL", value);
    EXPECT_EQ(refused, Chosen(KX_API_ROW1)) << value;
  }
}

// The request paths are appended to the variable's URL: with a query or fragment in it, every
// request would address another resource.
TEST_F(EndpointTable, OverrideWithQueryOrFragmentIsRefused) {
  const std::string refused =
      "ERROR KX_SERVICE_URL must not hold a '?' or '#' (the request paths are added to its end); nothing was sent";
  for (const char* value : {"https://svc/#", "https://svc/?", "https://svc?x=1", "https://svc/base#frag",
                            "https://svc#", "https://svc:8443/a?b#c", "https://u@svc/p?"}) {
    kxtest::SetEnv("KX_SERVICE_URL", value);
    EXPECT_EQ(refused, Chosen(KX_API_ROW1)) << value;
  }
}

}  // namespace
