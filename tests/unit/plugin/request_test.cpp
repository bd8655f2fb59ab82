#include "plugin/request.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>

#include "command_test_base.h"
#include "plugin/kx_cli.h"
#include "plugin/quote.h"

namespace {

using kxtest::Headers;

TEST(AnswerFailure, CarriesTheWholeBody) {
  EXPECT_EQ("Failed: {\"error\":\"x\"}\n", plugin::AnswerFailure({500, "{\"error\":\"x\"}\n"}).text);
  EXPECT_EQ("Failed: ", plugin::AnswerFailure({201, ""}).text);
  EXPECT_FALSE(plugin::AnswerFailure({500, ""}).usage);
}

// The one rule for 200 answers: blank is nothing to show, JSON (or a JSON object where one
// is read) is read, anything else is a failure quoting the body's start.
TEST(UnreadableAnswer, BlankOrJsonPassesEverythingElseFails) {
  using plugin::AnswerKind;
  const std::string not_json = "Failed: the service's answer is not JSON: ";
  const std::string not_object = "Failed: the service's answer is not a JSON object: ";
  const std::string page = "<!DOCTYPE html>\n<html><head><title>Sign in</title></head>" +
                           std::string(300, 'x') + "</html>";
  // 199 bytes, then a two-byte character across the 200-byte mark.
  const std::string accented = std::string(199, 'a') + "\xC3\xA9" + std::string(50, 'b');
  struct Case {
    std::string body;
    AnswerKind kind;
    std::optional<std::string> failure;
  } cases[] = {
      {"", AnswerKind::kJson, std::nullopt},
      {" \r\n\t", AnswerKind::kJsonObject, std::nullopt},
      {"{}", AnswerKind::kJsonObject, std::nullopt},
      {"\n {\"a\":[1]} \n", AnswerKind::kJsonObject, std::nullopt},
      {"{\"name\":\"caf\xE9\"}", AnswerKind::kJsonObject, std::nullopt},  // read leniently
      {"[1]", AnswerKind::kJson, std::nullopt},
      {"{\"created_at\":1e400}", AnswerKind::kJsonObject, std::nullopt},  // JSON, if no double
      {"null", AnswerKind::kJson, std::nullopt},
      {"\"text\"", AnswerKind::kJson, std::nullopt},
      {"[1]", AnswerKind::kJsonObject, not_object + "\"[1]\""},
      {" null", AnswerKind::kJsonObject, not_object + "\" null\""},
      {"7", AnswerKind::kJsonObject, not_object + "\"7\""},
      {"<html>oops</html>", AnswerKind::kJson, not_json + "\"<html>oops</html>\""},
      {"<html>oops</html>", AnswerKind::kJsonObject, not_json + "\"<html>oops</html>\""},
      {"{\"a\":1", AnswerKind::kJsonObject, not_json + "\"{\\\"a\\\":1\""},
      {"{} {}", AnswerKind::kJson, not_json + "\"{} {}\""},
      {"\xEF\xBB\xBF{}", AnswerKind::kJsonObject, not_json + "\"\\ufeff{}\""},
      {std::string("\0{}", 3), AnswerKind::kJson, not_json + "\"\\x00{}\""},
      {"gone\r\x1b[2J\n", AnswerKind::kJson, not_json + "\"gone\\r\\x1b[2J\\n\""},
      {page, AnswerKind::kJson,
       "Failed: the service's answer is not JSON; it begins " + plugin::Quote(page.substr(0, 200))},
      {accented, AnswerKind::kJson,
       "Failed: the service's answer is not JSON; it begins \"" + std::string(199, 'a') + "\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(plugin::Quote(c.body));
    common::Status status = plugin::UnreadableAnswer(c.body, c.kind);
    EXPECT_EQ(c.failure, status.ok() ? std::nullopt : std::optional(status.error().text));
    EXPECT_FALSE(!status.ok() && status.error().usage);
    // Reading an answer follows the same rule.
    common::Result<jsons::JsonObj> read = plugin::ReadAnswer(c.body, c.kind);
    EXPECT_EQ(c.failure, read ? std::nullopt : std::optional(read.error().text));
  }
}

TEST(ReadAnswer, AnObjectIsReadAndOtherReadableAnswersAreEmpty) {
  using plugin::AnswerKind;
  common::Result<jsons::JsonObj> read = plugin::ReadAnswer(" {\"level\":2}\n", AnswerKind::kJson);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ("{\"level\":2}", read->Dump());
  for (const std::string body : {"", "\n", "[1]", "null", "3"}) {
    SCOPED_TRACE(body);
    read = plugin::ReadAnswer(body, AnswerKind::kJson);
    ASSERT_TRUE(read.ok());
    EXPECT_TRUE(read->IsEmpty());
    EXPECT_FALSE(read->IsAbsent());
  }
}

class DoRequestTest : public kxtest::CommandTest {
 protected:
  DoRequestTest() {
    cli.token = std::string("bearer tok en");
    Login();
  }
};

TEST_F(DoRequestTest, AddsTheFourHeadersAfterTheCallersOwn) {
  plugin::HttpRequest request{"POST", "https://svc/v2/setting", std::string("{}"),
                          {{"X-Level", "2"}, {"connection", "keep-alive"}, {"X-Org", "o"}}};
  auto answer = cmd.doRequest(request);
  ASSERT_TRUE(answer.ok());
  ASSERT_EQ(1u, sender.requests.size());
  const plugin::HttpRequest& sent = sender.requests[0];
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
  sender.answers.push_back(plugin::HttpResponse{404, "nope"});
  sender.answers.push_back(common::Error{"Could not resolve host: svc"});
  auto first = cmd.doRequest({"GET", "https://svc/v2/setting", std::nullopt, {}});
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(404, first->status);
  EXPECT_EQ("nope", first->body);
  EXPECT_EQ(std::nullopt, sender.requests[0].body);
  auto second = cmd.doRequest({"DELETE", "https://svc/v2/setting/x", std::nullopt, {}});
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
    sender.answers.push_back(c.answer);
    auto answer = cmd.doRequestOk({"GET", "https://svc/v2/setting", std::nullopt, {}});
    if (c.failure) {
      ASSERT_FALSE(answer.ok());
      EXPECT_EQ(*c.failure, answer.error().text);
    } else {
      ASSERT_TRUE(answer.ok());
      EXPECT_EQ("{}", answer->body);
    }
  }
  EXPECT_EQ(5u, sender.requests.size());
  EXPECT_EQ("Close", sender.requests[0].headers[0].second);  // the shared headers are added
}

TEST(WriteJsonAnswer, TheAnswerAsItIsOrTheRulesFailure) {
  struct Case {
    std::string body;
    plugin::AnswerKind kind;
    std::string written;  // empty: a failure
    std::string error;
  } cases[] = {
      {"", plugin::AnswerKind::kJson, "null\n", ""},
      {" \r\n", plugin::AnswerKind::kJsonObject, "null\n", ""},
      {"[1, 2]", plugin::AnswerKind::kJson, "[1,2]\n", ""},
      {"{\"data\": []}", plugin::AnswerKind::kJsonObject, "{\"data\":[]}\n", ""},
      {"[1, 2]", plugin::AnswerKind::kJsonObject, "", "Failed: the service's answer is not a JSON object: \"[1, 2]\""},
      {"<html>", plugin::AnswerKind::kJson, "", "Failed: the service's answer is not JSON: \"<html>\""},
      {"{\"a\":1} x", plugin::AnswerKind::kJson, "", "Failed: the service's answer is not JSON: \"{\\\"a\\\":1} x\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    std::ostringstream out;
    const common::Status status = plugin::WriteJsonAnswer(out, c.body, c.kind, plugin::TerminalReads::Utf8);
    EXPECT_EQ(c.written, out.str());
    if (c.written.empty()) {
      ASSERT_FALSE(status.ok());
      EXPECT_EQ(c.error, status.error().text);
    } else {
      EXPECT_TRUE(status.ok());
    }
  }
}

}  // namespace
