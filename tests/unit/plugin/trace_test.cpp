// The request trace: layout, secrets hidden by structure, bodies cut at the limit.
#include "plugin/trace.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "plugin/trace_body.h"

namespace {

using plugin::TraceBody;

// A hidden member loses its whole value whatever its type: the object under Refresh_Token, a null
// and a number all become the same placeholder string. Names match in any letter case. Filled
// arrays and objects get one line per item, while an empty one stays {}.
TEST(TraceBody, JsonIsReindentedAndSecretMembersHiddenWhole) {
  const std::string hidden = "\"[PRIVATE DATA HIDDEN]\"";
  struct Case {
    std::string body;
    std::string shown;
  } cases[] = {
      {"{\"a\":1,\"b\":[true,{}],\"c\":{}}", "{\n  \"a\": 1,\n  \"b\": [\n    true,\n    {}\n  ],\n  \"c\": {}\n}"},
      {"{\"access_token\":\"t1\",\"n\":2}", "{\n  \"access_token\": " + hidden + ",\n  \"n\": 2\n}"},
      {"{\"Refresh_Token\" : {\"v\":\"t2\",\"w\":[1,\"x\"]}, \"keep\":\"ok\"}",
       "{\n  \"Refresh_Token\": " + hidden + ",\n  \"keep\": \"ok\"\n}"},
      {"[{\"user\":\"u\",\"PassWord\":\"p@ss\"},{\"client_secret\":null},{\"api-KEY\":123e4}]",
       "[\n  {\n    \"user\": \"u\",\n    \"PassWord\": " + hidden + "\n  },\n  {\n    \"client_secret\": " + hidden +
           "\n  },\n  {\n    \"api-KEY\": " + hidden + "\n  }\n]"},
      // Escapes in a name do not hide it; a secret word as a value is no member name.
      {"{\"pass\\u0077ord\":\"p\",\"note\":\"password\",\"t\\\"oken\":1}",
       "{\n  \"pass\\u0077ord\": " + hidden + ",\n  \"note\": \"password\",\n  \"t\\\"oken\": 1\n}"},
      // Strings keep their escapes; controls are escaped.
      {"[\"a\\n\x7f\"]", "[\n  \"a\\n\\u007f\"\n]"},
      {"12345678901234567890123", "12345678901234567890123"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const plugin::TracedBody traced = TraceBody(c.body);
    EXPECT_EQ(c.shown, traced.text);
    EXPECT_EQ(0u, traced.left_out);
  }
}

TEST(TraceBody, OtherBodiesAreEscapedText) {
  // A body that is not JSON keeps its layout: the newline stays, but the escape byte becomes the
  // four characters \x1b, so it cannot drive a terminal.
  const plugin::TracedBody traced = TraceBody("password=x\x1b[2J\n");
  EXPECT_EQ("password=x\\x1b[2J\n", traced.text);
}

TEST(TraceBody, ABodyOverTheLimitIsCutWithTheCountLeftOut) {
  std::string big = "{\"data\":[";
  // An element is 92 bytes with its quotes, and all but the first add a comma: 9 + 92 + 999 * 93 =
  // 93008 bytes come before the token's part, far beyond the limit.
  for (int i = 0; i < 1000; ++i) big += (i ? ",\"" : "\"") + std::string(90, 'v') + "\"";
  big += "],\"token\":\"late-secret\"}";
  const plugin::TracedBody traced = TraceBody(big, 4096);
  EXPECT_LE(traced.text.size(), 4096u + 16);
  EXPECT_GE(traced.text.size(), 4096u);
  EXPECT_EQ(0u, traced.text.rfind("{\n  \"data\": [\n    \"vvv", 0));
  // left_out counts bytes of the input, not of the indented text. Indents use up part of the
  // limit, so fewer input bytes than shown characters are consumed.
  EXPECT_GT(traced.left_out, big.size() - 4096 - 200);
  EXPECT_LT(traced.left_out, big.size());

  const std::string text(5000, 'x');
  const plugin::TracedBody cut = TraceBody(text, 4096);
  EXPECT_EQ(std::string(4096, 'x'), cut.text);
  EXPECT_EQ(904u, cut.left_out);
  // One huge string is cut inside itself. The quotes are set in place: GCC 12 warns falsely
  // (-Wrestrict) when a literal is joined onto a temporary string.
  std::string huge(10002, 's');
  huge.front() = huge.back() = '"';
  std::string shown(101, 's');
  shown.front() = shown.back() = '"';
  // The limit of 100 takes the opening quote and 99 letters. The closing quote is added after the
  // cut, which makes 101 characters, and is not counted as input: 10002 - 100 = 9902 bytes are
  // left out.
  const plugin::TracedBody one = TraceBody(huge, 100);
  EXPECT_EQ(shown, one.text);
  EXPECT_EQ(10002u - 100u, one.left_out);
}

// Wherever the limit falls (inside an indent, a number, a name), a secret after it stays out:
// a limit passed by a new line and its indent once wrapped the room left and showed the rest.
TEST(TraceBody, NoLimitLetsTheRestOfTheBodyThrough) {
  // The body is 222 bytes, less than the largest limit tried, but each small array spreads over
  // three lines, so the indented text is well past 300 characters and gets cut at each limit.
  std::string body = "{\"data\":[";
  for (int i = 0; i < 40; ++i) {
    body += i ? ",[" : "[";
    body += std::to_string(i);
    body += ']';
  }
  body += "],\"token\":\"late-secret\"}";
  for (size_t limit = 1; limit <= 300; ++limit) {
    SCOPED_TRACE(limit);
    const plugin::TracedBody traced = TraceBody(body, limit);
    EXPECT_EQ(std::string::npos, traced.text.find("late-secret"));
    EXPECT_LT(traced.text.size(), limit + 16);
    EXPECT_GT(traced.left_out, 0u);
  }
}

// Planted secrets: none reaches the trace, and everything else does.
TEST(Trace, HidesEverySecretAndShowsEverythingElse) {
  // The entries are used by index below. The first one goes into two request headers, a response
  // header and a JSON member, so one leak in any of these places is found.
  const std::vector<std::string> secrets = {"bearer eyJhbGciOi.tok", "refresh-4f3a9", "hunter2!",
                                            "s3cr3t-cl1ent", "session=abc123", "proxy-basic-xyz"};
  std::ostringstream err;
  auto trace = plugin::Trace::FromSetting("TRUE", err);
  ASSERT_NE(nullptr, trace);
  const std::string body = "{\"user\":\"ann\",\"password\":\"" + secrets[2] + "\",\"refresh_token\":\"" +
                           secrets[1] + "\",\"nested\":{\"client_secret\":\"" + secrets[3] + "\",\"size\":3}}";
  // The URL is split for display: host and port move to the Host line, path and query stay on the
  // request line, and the fragment is dropped.
  trace->Request("POST", "https://kx.test:8443/v2/setting?x=1#frag",
                 {{"X-Auth-Token", secrets[0]},
                  {"Authorization", secrets[0]},
                  {"Proxy-Authorization", "Basic " + secrets[5]},
                  {"Content-Type", "application/json"},
                  {"x-auth-project-id", "space-guid"}},
                 &body);
  trace->Response(200,
                  "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nSet-Cookie: " + secrets[4] +
                      "\r\nX-Auth-Token: " + secrets[0] + "\r\nX-Request-Id: r-77\r\n\r\n",
                  "{\"access_token\":\"" + secrets[0] + "\",\"refresh_token\":\"" + secrets[1] +
                      "\",\"expires_in\":3600}");
  // With no header block the status line is built from the number alone, as "HTTP/1.1 500". A
  // failure has no status at all, yet still gets a RESPONSE heading of its own.
  trace->Response(500, "", "boom");
  trace->Failure("Could not connect to server");
  const std::string text = err.str();
  for (const std::string& secret : secrets) EXPECT_EQ(std::string::npos, text.find(secret)) << secret;

  // The time differs from run to run, so it is replaced before the comparison. The pattern also
  // pins its form: a stamp without the final Z would stay in the text and fail the test.
  const std::regex time("\\[\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}Z\\]");
  const std::string stamped = std::regex_replace(text, time, "[T]");
  EXPECT_EQ(
      "\nREQUEST: [T]\n"
      "POST /v2/setting?x=1 HTTP/1.1\n"
      "Host: kx.test:8443\n"
      "X-Auth-Token: [PRIVATE DATA HIDDEN]\n"
      "Authorization: [PRIVATE DATA HIDDEN]\n"
      "Proxy-Authorization: [PRIVATE DATA HIDDEN]\n"
      "Content-Type: application/json\n"
      "x-auth-project-id: [PRIVATE DATA HIDDEN]\n"
      "\n"
      "{\n  \"user\": \"ann\",\n  \"password\": \"[PRIVATE DATA HIDDEN]\",\n"
      "  \"refresh_token\": \"[PRIVATE DATA HIDDEN]\",\n  \"nested\": {\n"
      "    \"client_secret\": \"[PRIVATE DATA HIDDEN]\",\n    \"size\": 3\n  }\n}\n"
      "\nRESPONSE: [T]\n"
      "HTTP/1.1 200 OK\n"
      "Content-Type: application/json\n"
      "Set-Cookie: [PRIVATE DATA HIDDEN]\n"
      "X-Auth-Token: [PRIVATE DATA HIDDEN]\n"
      "X-Request-Id: r-77\n"
      "\n"
      "{\n  \"access_token\": \"[PRIVATE DATA HIDDEN]\",\n  \"refresh_token\": \"[PRIVATE DATA HIDDEN]\",\n"
      "  \"expires_in\": 3600\n}\n"
      "\nRESPONSE: [T]\nHTTP/1.1 500\n\nboom\n"
      "\nRESPONSE: [T]\nno answer: Could not connect to server\n",
      stamped);
}

TEST(Trace, TheSettingChoosesWhere) {
  std::ostringstream err;
  // Unset, empty and "false" in either case all mean no trace. The cast gives the list one element
  // type, which a bare nullptr beside string literals would prevent.
  for (const char* off : {static_cast<const char*>(nullptr), "", "false", "FALSE"}) {
    EXPECT_EQ(nullptr, plugin::Trace::FromSetting(off, err)) << (off ? off : "(unset)");
  }
  EXPECT_NE(nullptr, plugin::Trace::FromSetting("true", err));
  // Neither the off values nor "true" write anything by themselves; output starts with the first
  // request or response.
  EXPECT_EQ("", err.str());
  // A file that cannot be opened is a warning, not a failure.
  EXPECT_EQ(nullptr, plugin::Trace::FromSetting("/nonexistent-dir/kx/trace.log", err));
  EXPECT_EQ("kx: warning: CF_TRACE: open /nonexistent-dir/kx/trace.log: no such file or directory; no trace is written\n",
            err.str());
}

TEST(Trace, SecretHeaders) {
  for (const char* name : {"Authorization", "authorization", "X-Auth-Token", "X-AUTH-Project-Id", "Cookie",
                           "Set-Cookie", "Proxy-Authorization", "X-Api-Key", "X-Session-Token"}) {
    EXPECT_TRUE(plugin::SecretHeader(name)) << name;
  }
  // X-Author starts with the same letters as X-Auth-Token but is shown, so a bare "x-auth" prefix
  // is not enough to hide a header.
  for (const char* name : {"Content-Type", "Host", "X-Request-Id", "Connection", "Location", "X-Author"}) {
    EXPECT_FALSE(plugin::SecretHeader(name)) << name;
  }
}

}  // namespace
