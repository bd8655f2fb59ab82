#include "plugin/request.h"

#include <gtest/gtest.h>

#include <sstream>

#include "fakes.h"
#include "plugin/kx_cli.h"

namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

TEST(AnswerFailure, CarriesTheWholeBody) {
  EXPECT_EQ("Failed: {\"error\":\"x\"}\n", plugin::AnswerFailure({500, "{\"error\":\"x\"}\n"}).text);
  EXPECT_EQ("Failed: ", plugin::AnswerFailure({201, ""}).text);
  EXPECT_FALSE(plugin::AnswerFailure({500, ""}).usage);
}

class DoRequestTest : public ::testing::Test {
 protected:
  DoRequestTest() : console_(out_, err_, false), cmd_(console_, sender_) {
    cmd_.AccessToken = "bearer tok en";
    cmd_.ProjectId = "space-guid";
  }
  std::ostringstream out_, err_;
  plugin::Console console_;
  kxtest::FakeSender sender_;
  plugin::KestrixCmd cmd_;
};

TEST_F(DoRequestTest, AddsTheFourHeadersAfterTheCallersOwn) {
  plugin::HttpRequest request{"POST", "https://svc/v2/setting", std::string("{}"),
                          {{"X-Level", "2"}, {"connection", "keep-alive"}, {"X-Org", "o"}}};
  auto answer = cmd_.doRequest(request);
  ASSERT_TRUE(answer.ok());
  ASSERT_EQ(1u, sender_.requests.size());
  const plugin::HttpRequest& sent = sender_.requests[0];
  EXPECT_EQ("POST", sent.method);
  EXPECT_EQ("https://svc/v2/setting", sent.url);
  EXPECT_EQ(std::optional<std::string>("{}"), sent.body);
  EXPECT_EQ((Headers{{"X-Level", "2"},
                     {"X-Org", "o"},
                     {"Connection", "Close"},
                     {"Content-Type", "application/json"},
                     {"X-Auth-Token", "bearer tok en"},
                     {"X-Auth-Project-Id", "space-guid"}}),
            sent.headers);
}

TEST_F(DoRequestTest, PassesAnswersAndErrorsThroughUnchanged) {
  sender_.answers.push_back(plugin::HttpResponse{404, "nope"});
  sender_.answers.push_back(common::Error{"Could not resolve host: svc"});
  auto first = cmd_.doRequest({"GET", "https://svc/v2/setting", std::nullopt, {}});
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(404, first->status);
  EXPECT_EQ("nope", first->body);
  EXPECT_EQ(std::nullopt, sender_.requests[0].body);
  auto second = cmd_.doRequest({"DELETE", "https://svc/v2/setting/x", std::nullopt, {}});
  ASSERT_FALSE(second.ok());
  EXPECT_EQ("Could not resolve host: svc", second.error().text);
}

TEST_F(DoRequestTest, OnlyA200AnswerIsASuccess) {
  struct Case {
    common::Result<plugin::HttpResponse> answer;
    std::optional<std::string> failure;  // none: the answer comes back as it is
  } cases[] = {
      {plugin::HttpResponse{200, "{}"}, std::nullopt},
      {plugin::HttpResponse{201, "made"}, "Failed: made"},
      {plugin::HttpResponse{404, ""}, "Failed: "},
      {plugin::HttpResponse{500, "boom\n"}, "Failed: boom\n"},
      {common::Error{"Could not resolve host: svc"}, "Could not resolve host: svc"},
  };
  for (const auto& c : cases) {
    sender_.answers.push_back(c.answer);
    auto answer = cmd_.doRequestOk({"GET", "https://svc/v2/setting", std::nullopt, {}});
    if (c.failure) {
      ASSERT_FALSE(answer.ok());
      EXPECT_EQ(*c.failure, answer.error().text);
    } else {
      ASSERT_TRUE(answer.ok());
      EXPECT_EQ("{}", answer->body);
    }
  }
  EXPECT_EQ(5u, sender_.requests.size());
  EXPECT_EQ("Close", sender_.requests[0].headers[0].second);  // the shared headers are added
}

}  // namespace
