/*
 * Checks how the output format is chosen from the command line and a variable, and how a JSON text
 * is rewritten for output. Each test walks a table, calls the function once for each row and
 * compares the result with the row's expectation, so a new rule needs only a new row. ChooseOutput
 * gives back either a format with the remaining words or an error text; WriteJsonText writes to a
 * stream, here a string stream.
 */
#include "plugin/json_output.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using plugin::Output;
using Words = std::vector<std::string>;

// The option is taken with one dash or two, its value after "=" or as the next word, and both are
// cut from the words. Given twice, the last one wins: json then text gives text. A null or empty
// variable means text.
TEST(ChooseOutput, TheOptionWinsOverTheVariableAndLeavesTheWords) {
  struct Case {
    Words args;
    const char* variable;
    Output output;
    Words rest;
  } cases[] = {
      {{"kx", "setting", "list"}, nullptr, Output::kText, {"kx", "setting", "list"}},
      {{"kx", "setting", "list"}, "json", Output::kJson, {"kx", "setting", "list"}},
      {{"kx", "setting", "list"}, "text", Output::kText, {"kx", "setting", "list"}},
      {{"kx", "setting", "list"}, "", Output::kText, {"kx", "setting", "list"}},
      {{"kx", "setting", "list", "--output", "json"}, "", Output::kJson, {"kx", "setting", "list"}},
      {{"kx", "setting", "list", "--output", "json"}, nullptr, Output::kJson, {"kx", "setting", "list"}},
      {{"kx", "setting", "show", "-output=json", "dev"}, "text", Output::kJson, {"kx", "setting", "show", "dev"}},
      {{"kx", "setting", "show", "dev", "--output=text"}, "json", Output::kText, {"kx", "setting", "show", "dev"}},
      {{"kx", "profile", "show", "--output", "json", "--output", "text", "x"}, nullptr, Output::kText,
       {"kx", "profile", "show", "x"}},
      // Words 0 to 2 and everything after "--" are not options; neither is a longer name.
      {{"kx", "--output", "list", "--", "--output", "json"}, nullptr, Output::kText,
       {"kx", "--output", "list", "--", "--output", "json"}},
      {{"kx", "profile", "validate", "--outputs", "json"}, nullptr, Output::kText,
       {"kx", "profile", "validate", "--outputs", "json"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args) + (c.variable ? c.variable : "(unset)"));
    // 3 is the index of the first word that may be an option, which is why "--output" as word 1
    // stays in place.
    auto chosen = plugin::ChooseOutput(c.args, 3, c.variable);
    // Stops here on failure, since the lines below dereference the result.
    ASSERT_TRUE(chosen.ok()) << chosen.error().text;
    EXPECT_EQ(c.output, chosen->output);
    EXPECT_EQ(c.rest, chosen->args);
  }
}

// Values are case-sensitive, and an empty value differs from a missing one: "--output=" is quoted
// as "", while a final "--output" is told that it needs a value. The refused value is itself
// escaped, so ESC shows as \x1b.
TEST(ChooseOutput, AnyOtherValueIsRefusedByName) {
  struct Case {
    Words args;
    const char* variable;
    std::string error;
  } cases[] = {
      {{"kx", "setting", "list"}, "JSON", "KX_OUTPUT must be text or json, not \"JSON\"; nothing was sent"},
      {{"kx", "setting", "list", "--output", "yaml"}, "json",
       "--output must be text or json, not \"yaml\"; nothing was sent"},
      {{"kx", "setting", "list", "--output="}, nullptr, "--output must be text or json, not \"\"; nothing was sent"},
      {{"kx", "setting", "list", "-output", "\x1b[2J"}, nullptr,
       "--output must be text or json, not \"\\x1b[2J\"; nothing was sent"},
      {{"kx", "setting", "list", "--output"}, nullptr, "--output needs a value, text or json; nothing was sent"},
      // The variable is checked even where the option would win.
      {{"kx", "setting", "list", "--output", "json"}, "yes", "KX_OUTPUT must be text or json, not \"yes\"; nothing was sent"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    auto chosen = plugin::ChooseOutput(c.args, 3, c.variable);
    ASSERT_FALSE(chosen.ok());
    EXPECT_EQ(c.error, chosen.error().text);
  }
}

TEST(WriteJsonText, KeepsTheValueAndEscapesWhatCouldDriveATerminal) {
  struct Case {
    std::string json;
    std::string written;
    plugin::TerminalReads reads = plugin::TerminalReads::Utf8;
  } cases[] = {
      {" {\"b\" : 1, \"a\": [true, null, -0.0e+5, 123456789012345678901234567890, 1E400]}\r\n",
       "{\"b\":1,\"a\":[true,null,-0.0e+5,123456789012345678901234567890,1E400]}\n"},
      {"\"tab\\t \\u0000 \\\"q\\\" \\\\\"", "\"tab\\t \\u0000 \\\"q\\\" \\\\\"\n"},
      {"[\"del\x7f c1\xc2\x9b ls\xe2\x80\xa8 rlo\xe2\x80\xae lri\xe2\x81\xa6\"]",
       "[\"del\\u007f c1\\u009b ls\\u2028 rlo\\u202e lri\\u2066\"]\n"},
      {"{\"caf\xc3\xa9\":\"\xe2\x82\xac \xf0\x9f\x98\x80\"}", "{\"caf\xc3\xa9\":\"\xe2\x82\xac \xf0\x9f\x98\x80\"}\n"},
      {"\"bad \xff \xc0\xaf \xed\xa0\x80 \x9b\"", "\"bad \\ufffd \\ufffd\\ufffd \\ufffd\\ufffd\\ufffd \\ufffd\"\n"},
      {"{ \"a b\" : \" x \" }", "{\"a b\":\" x \"}\n"},
      // Hidden marks as the terminal output hides them; past U+FFFF as a surrogate pair.
      {"\"zw\xe2\x80\x8b tag\xf3\xa0\x81\x81 bom\xef\xbb\xbf\"", "\"zw\\u200b tag\\udb40\\udc41 bom\\ufeff\"\n"},
      // A terminal that reads bytes takes the 0x9b inside U+00DB for a CSI.
      {"\"\xc3\x9b \xc3\xa9\"", "\"\\u00db \xc3\xa9\"\n", plugin::TerminalReads::Bytes},
      {"\"\xc3\x9b\"", "\"\xc3\x9b\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    std::ostringstream out;
    plugin::WriteJsonText(out, c.json, c.reads);
    EXPECT_EQ(c.written, out.str());
  }
}

}  // namespace
