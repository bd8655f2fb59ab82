/*
 * Checks console colouring, the error made from an answer, path encoding and the headers put on a
 * request. The first three compare returned strings with exact text. For requests, a command
 * object is joined to a fake sender that records what it is given and hands back queued answers,
 * so both directions can be checked without a network.
 */
#include "plugin/utils.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "fakes.h"
#include "plugin/kx_cli.h"

namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

TEST(Console, ColoursOnlyWhenAsked) {
  std::ostringstream out, err;
  kx::Console colored(out, err, true);
  EXPECT_EQ("\x1b[31;1mFAILED\x1b[0m", colored.Failure("FAILED"));
  EXPECT_EQ("\x1b[32;1mSuccess\x1b[0m", colored.Success("Success"));
  EXPECT_EQ("\x1b[35;1mBye\x1b[0m", colored.Warning("Bye"));
  kx::Console plain(out, err, false);
  EXPECT_EQ("FAILED", plain.Failure("FAILED"));
  EXPECT_EQ("Success", plain.Success("Success"));
  EXPECT_EQ("Bye", plain.Warning("Bye"));
}

TEST(Console, NoColourWhenStdoutIsNotATerminal) {
  // Under the test runner stdout is a pipe or a file; CF_COLOR=true must not force colour.
  if (isatty(STDOUT_FILENO)) GTEST_SKIP() << "stdout is a terminal here";
  // The variable belongs to the whole process, so it is removed after the loop, which also sets up
  // the unset case.
  for (const char* value : {"true", "false", "", "yes"}) {
    setenv("CF_COLOR", value, 1);
    EXPECT_FALSE(kx::Console::ColorFromEnvironment()) << value;
  }
  unsetenv("CF_COLOR");
  EXPECT_FALSE(kx::Console::ColorFromEnvironment());
}

TEST(Failed, CarriesTheWholeBody) {
  // The body is kept to its last newline, and the status number does not appear in the text.
  EXPECT_EQ("Failed: {\"error\":\"x\"}\n", kx::Failed({500, "{\"error\":\"x\"}\n"}).text);
  EXPECT_EQ("Failed: ", kx::Failed({201, ""}).text);
  EXPECT_FALSE(kx::Failed({500, ""}).usage);
}

TEST(PathSegment, EncodesEverythingButUnreserved) {
  // Dots are normally left alone, but a segment that is just "." or ".." would be read as a step
  // in the path, so those two are encoded. Other bytes are encoded one by one: the two of an
  // accented letter give %C3%A9.
  struct Case {
    std::string word, segment;
  } cases[] = {
      {"7c1f-AZaz09-._~", "7c1f-AZaz09-._~"},
      {"a/b", "a%2Fb"},
      {"x?y=1#z", "x%3Fy%3D1%23z"},
      {"../admin", "..%2Fadmin"},
      {"..", "%2E%2E"},
      {".", "%2E"},
      {"...", "..."},
      {"a b%", "a%20b%25"},
      {"caf\xC3\xA9", "caf%C3%A9"},
      {std::string("\0\r\n", 3), "%00%0D%0A"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.segment, kx::PathSegment(c.word)) << c.word;
}

class DoRequestTest : public ::testing::Test {
 protected:
  DoRequestTest() : console_(out_, err_, false), cmd_(console_, sender_) {
    cmd_.AccessToken = "bearer tok en";
    cmd_.ProjectId = "space-guid";
  }
  std::ostringstream out_, err_;
  kx::Console console_;
  kxtest::FakeSender sender_;
  // Built from console_ and sender_, so it must stay declared after them: members are initialised
  // in order of declaration.
  kx::KestrixCmd cmd_;
};

TEST_F(DoRequestTest, AddsTheFourHeadersAfterTheCallersOwn) {
  // The caller's "connection" is dropped despite its lower case, and "Connection: Close" is sent
  // in its place. The other two headers keep their order.
  kx::HttpRequest request{"POST", "https://svc/v2/setting", std::string("{}"),
                          {{"X-Level", "2"}, {"connection", "keep-alive"}, {"X-Org", "o"}}};
  auto answer = cmd_.doRequest(request);
  ASSERT_TRUE(answer.ok());
  ASSERT_EQ(1u, sender_.requests.size());
  const kx::HttpRequest& sent = sender_.requests[0];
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
  // Answers are used in the order queued. A 404 is still a successful call with a status to read;
  // an error from the sender is what makes the result fail.
  sender_.answers.push_back(kx::HttpResponse{404, "nope"});
  sender_.answers.push_back(kx::Error{"Could not resolve host: svc"});
  auto first = cmd_.doRequest({"GET", "https://svc/v2/setting", std::nullopt, {}});
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(404, first->status);
  EXPECT_EQ("nope", first->body);
  EXPECT_EQ(std::nullopt, sender_.requests[0].body);
  auto second = cmd_.doRequest({"DELETE", "https://svc/v2/setting/x", std::nullopt, {}});
  ASSERT_FALSE(second.ok());
  EXPECT_EQ("Could not resolve host: svc", second.error().text);
}

}  // namespace
