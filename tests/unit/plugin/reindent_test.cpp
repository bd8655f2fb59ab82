#include <gtest/gtest.h>

#include "plugin/reindent.h"

namespace {

struct Case {
  const char* label;
  std::string body;
  std::string printed;
};

class ReindentTest : public ::testing::TestWithParam<Case> {};

TEST_P(ReindentTest, RelaysTokenByToken) {
  common::Result<std::string> printed = plugin::Reindent(GetParam().body);
  ASSERT_TRUE(printed.ok());
  EXPECT_EQ(GetParam().printed, *printed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReindentTest,
    ::testing::Values(
        Case{"example", R"({"name":"a","tags":[],"data":{"hour":5}})",
             "{\n  \"name\": \"a\",\n  \"tags\": [],\n  \"data\": {\n    \"hour\": 5\n  }\n}\n"},
        Case{"whitespace between tokens dropped", " \r\n\t{ \"a\" :\t[ 1 ,\n2 ] , \"b\" : { } }",
             "{\n  \"a\": [\n    1,\n    2\n  ],\n  \"b\": {}\n}\n"},
        Case{"top-level array of objects", R"([{"a":null},{"b":true,"c":false}])",
             "[\n  {\n    \"a\": null\n  },\n  {\n    \"b\": true,\n    \"c\": false\n  }\n]\n"},
        Case{"nested empties", R"([[],{},[[]],{"x":{}}])",
             "[\n  [],\n  {},\n  [\n    []\n  ],\n  {\n    \"x\": {}\n  }\n]\n"},
        Case{"number texts kept", R"([1.50,-0,1E+02,12345678901234567890123,0.1e-7])",
             "[\n  1.50,\n  -0,\n  1E+02,\n  12345678901234567890123,\n  0.1e-7\n]\n"},
        Case{"string escapes and structural bytes kept",
             R"({"k\"{[,:":"v\\\"\u00e9\n\/","\u0000":"]}"})",
             "{\n  \"k\\\"{[,:\": \"v\\\\\\\"\\u00e9\\n\\/\",\n  \"\\u0000\": \"]}\"\n}\n"},
        Case{"raw UTF-8 kept", "{\"caf\xC3\xA9\":\"\xE2\x82\xAC\"}",
             "{\n  \"caf\xC3\xA9\": \"\xE2\x82\xAC\"\n}\n"},
        Case{"invalid UTF-8 in strings passed through", "{\"caf\xE9\":[\"\xFF\xC0\xAF\",\"\xED\xA0\x80\"]}",
             "{\n  \"caf\xE9\": [\n    \"\xFF\xC0\xAF\",\n    \"\xED\xA0\x80\"\n  ]\n}\n"},
        Case{"unpaired surrogate escapes passed through", R"({"a":"\ud800","b":"\udc00x"})",
             "{\n  \"a\": \"\\ud800\",\n  \"b\": \"\\udc00x\"\n}\n"},
        Case{"invalid UTF-8 outside strings", "{\"a\":1}\xFF", "\n"},
        Case{"invalid UTF-8 as a value", "{\"a\":\xE9}", "\n"},
        Case{"duplicate keys and order kept", R"({"b":1,"a":2,"b":3})",
             "{\n  \"b\": 1,\n  \"a\": 2,\n  \"b\": 3\n}\n"},
        Case{"top-level scalar", "\"text\"", "\"text\"\n"},
        Case{"top-level number with trailing whitespace", " 42 \n", "42 \n\n"},
        Case{"trailing line feed kept", "{}\n", "{}\n\n"},
        Case{"trailing mixed whitespace kept", "[1]\t\r\n ", "[\n  1\n]\t\r\n \n"},
        Case{"empty body", "", "\n"},
        Case{"only whitespace", " \n ", "\n"},
        Case{"not JSON", "Internal error", "\n"},
        Case{"cut short", R"({"a":[1,2)", "\n"},
        Case{"trailing garbage", "{} x", "\n"},
        Case{"two values", "{}{}", "\n"},
        Case{"trailing comma", "[1,]", "\n"},
        Case{"single quotes", "{'a':1}", "\n"},
        Case{"bad escape", R"(["\x"])", "\n"},
        Case{"raw control in string", "[\"a\nb\"]", "\n"},
        Case{"leading zero", "[01]", "\n"},
        Case{"byte order mark", "\xEF\xBB\xBF{}", "\n"},
        Case{"NUL after value", std::string("{}\0", 3), "\n"},
        Case{"unterminated string", "\"abc", "\n"},
        // JSON sets no bound on numbers; the library refuses those beyond a double.
        Case{"numbers beyond a double", "[1e400,-1E+999," + std::string(400, '9') + "]",
             "[\n  1e400,\n  -1E+999,\n  " + std::string(400, '9') + "\n]\n"},
        Case{"huge number beside a string that looks like one", R"({"1e400\"":1e400})",
             "{\n  \"1e400\\\"\": 1e400\n}\n"},
        Case{"huge number then trailing garbage", "[1e400] x", "\n"},
        Case{"huge number with a bad tail", "[1e400e]", "\n"},
        Case{"huge number beside a bad one", "[1e400,01]", "\n"},
        Case{"huge number beside a bare fraction", "[1e400,.5]", "\n"},
        Case{"huge number beside a cut exponent", "[1e400,1e]", "\n"},
        Case{"huge number beside a plus sign", "[1e400,+1]", "\n"},
        Case{"huge number beside a lone minus", "[1e400,-]", "\n"},
        Case{"huge number beside a bare point", "[1e400,1.]", "\n"}),
    [](const ::testing::TestParamInfo<Case>& param) {
      std::string name;
      for (char ch : std::string(param.param.label)) name += std::isalnum(ch) ? ch : '_';
      return name;
    });

TEST(Reindent, DeepNesting) {
  // The indentation grows with the square of the depth, so the depth stays modest here.
  const size_t depth = 2000;
  std::string out = *plugin::Reindent(std::string(depth, '[') + std::string(depth, ']'));
  EXPECT_EQ("[\n  [\n    [", out.substr(0, 11));
  EXPECT_EQ("]\n  ]\n]\n", out.substr(out.size() - 8));
  // Brackets, line feeds, two spaces per level on every line, and the final line feed.
  EXPECT_EQ(2 * depth + 2 * (depth - 1) + 2 * (depth - 1) * (depth - 1) + 1, out.size());
  // Too many openers: invalid, and no deep recursion in the check either.
  EXPECT_EQ("\n", *plugin::Reindent(std::string(1000000, '[')));
}

TEST(Reindent, RefusesAnAnswerThatWouldGrowPastTheLimit) {
  // 200 KB of brackets would need some 20 GB once indented.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  common::Result<std::string> out = plugin::Reindent(deep);
  ASSERT_FALSE(out.ok());
  EXPECT_EQ("The answer is too large to show re-indented (more than 64 MiB)", out.error().text);
  // The limit counts the whole re-laid text, line feed excluded.
  const std::string small = R"({"a":[1,2]})";
  const std::string laid = "{\n  \"a\": [\n    1,\n    2\n  ]\n}";
  EXPECT_TRUE(plugin::Reindent(small, laid.size()).ok());
  EXPECT_FALSE(plugin::Reindent(small, laid.size() - 1).ok());
}

}  // namespace
