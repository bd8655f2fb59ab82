// The trail group: routing, help texts, and the request that send makes of a log file.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "command_test_base.h"
#include "help_texts.h"

namespace {

const std::string& kGroupHelp = kxtest::kTrailHelpText;

// This is the text of "help send". The -h option prints a different one, built from the options
// and checked in OptionHelpListsBothNames.
const char kSendHelp[] =
    "Send log file for specify space.\n"
    "\n"
    "Usage:\n"
    "   cf kx trail send [args]\n"
    "\n"
    "ARGUMENTS:\n"
    "   --file|-f       Specify space log file('PATH/filename').\n";

using kxtest::kSharedHeaders;

class TrailTest : public kxtest::CommandTest {
 protected:
  // Gives back the status itself, where RunGroup gives an exit code, so a test can look at the
  // error text and its usage flag.
  common::Status Trail(const std::vector<std::string>& words) {
    return Group("trail", words);
  }
};

TEST_F(TrailTest, WithoutSubcommandPrintsGroupHelp) {
  EXPECT_TRUE(Trail({}).ok());
  EXPECT_EQ(kGroupHelp, out.str());
  EXPECT_TRUE(sender.requests.empty());
}

TEST_F(TrailTest, HelpTexts) {
  // Words after the subcommand are ignored, even one that looks like an option.
  struct Case {
    std::vector<std::string> words;
    std::string printed;
  } cases[] = {
      {{"help", "send"}, kSendHelp},
      {{"help", "send", "extra", "-x"}, kSendHelp},
      {{"help"}, kGroupHelp},  // no subcommand word: the group help
  };
  for (const auto& c : cases) {
    // The stream collects output across calls, so it is emptied before each case.
    out.str("");
    EXPECT_TRUE(Trail(c.words).ok()) << c.words.size();
    EXPECT_EQ(c.printed, out.str()) << c.words.size();
  }
}

TEST_F(TrailTest, UnknownWordsFail) {
  // Names are case-sensitive, "help" is not a topic of its own, and an empty word is an unknown
  // subcommand, unlike no word at all, which prints the group help.
  const std::vector<std::vector<std::string>> cases = {
      {"Send"}, {"bogus"}, {"help", "bogus"}, {"help", "help"}, {"help", "Send"}, {""}};
  for (const auto& words : cases) {
    // The error quotes the word that was looked up: for "help bogus" that is "bogus", not "help".
    const std::string word = words.back();
    common::Status status = Trail(words);
    ASSERT_FALSE(status.ok()) << word;
    EXPECT_EQ("Unexpected subcommand (" + word +
                  ") for trail, try 'cf kx help trail' to see subcommands",
              status.error().text);
    EXPECT_FALSE(status.error().usage);
  }
  EXPECT_EQ("", out.str());
  EXPECT_TRUE(sender.requests.empty());
}

TEST_F(TrailTest, MissingFileOptionSendsNothing) {
  // An empty value counts as a missing one, so a later empty -f cancels an earlier good path.
  const std::vector<std::vector<std::string>> cases = {
      {"send"},
      {"send", "-f="},
      {"send", "--file="},
      {"send", "events.json", "-f", "x.json"},  // parsing stops at the first plain word
      {"send", "-f", "x.json", "-f", ""},       // the last one wins
  };
  for (const auto& words : cases) {
    common::Status status = Trail(words);
    ASSERT_FALSE(status.ok()) << words.back();
    EXPECT_EQ("CommandError: You must provide service log file.", status.error().text);
  }
  EXPECT_TRUE(sender.requests.empty());
  EXPECT_EQ("", out.str());
}

TEST_F(TrailTest, UnreadableFileNamesThePathAsTyped) {
  // The path is quoted without being normalised, "./" included. The last case is a directory,
  // which exists but cannot be read as a file.
  const std::vector<std::string> paths = {"no-such-events.json", "./missing/dir/e.json", "."};
  for (const auto& path : paths) {
    common::Status status = Trail({"send", "-f", path});
    ASSERT_FALSE(status.ok()) << path;
    EXPECT_EQ("Parsing your settings file (" + path + ") error", status.error().text);
  }
  EXPECT_TRUE(sender.requests.empty());
}

TEST_F(TrailTest, SendsTheFileUnchanged) {
  // The first part is 7 + 2 + 2 = 11 bytes. With the line ending, two bytes that are not UTF-8 and
  // a zero byte before the x, any newline conversion, re-encoding or cut at the zero would change
  // the body.
  const std::string bytes = std::string("{\"a\":1}\r\n\xff\xfe", 11) + std::string(1, '\0') + "x";
  const std::string path = File("trail_events.json", bytes);
  // One dash or two work with either name, and both names set the same value, so the later path
  // replaces "other".
  const std::vector<std::vector<std::string>> spellings = {
      {"send", "-f", path}, {"send", "--file=" + path}, {"send", "-file", path},
      {"send", "-f", "other", "--f", path}};
  for (const auto& words : spellings) {
    sender.requests.clear();
    out.str("");
    ASSERT_TRUE(Trail(words).ok()) << words.back();
    // An assertion that stops the test, because the first request is read right after it.
    ASSERT_EQ(1u, sender.requests.size());
    const plugin::HttpRequest& request = sender.requests[0];
    EXPECT_EQ("POST", request.method);
    EXPECT_EQ("https://kx.test/v2/trail", request.url);
    ASSERT_TRUE(request.body.has_value());
    EXPECT_EQ(bytes, *request.body);
    EXPECT_EQ(kSharedHeaders, request.headers);
    EXPECT_EQ("Success\n", out.str());
  }
}

TEST_F(TrailTest, EmptyFileIsAnEmptyBody) {
  const std::string path = File("trail_empty.json", "");
  ASSERT_TRUE(Trail({"send", "-f", path}).ok());
  ASSERT_EQ(1u, sender.requests.size());
  // An empty file still gives a body that is present; a request without a body would hold no value
  // here.
  ASSERT_TRUE(sender.requests[0].body.has_value());
  EXPECT_EQ("", *sender.requests[0].body);
}

TEST_F(TrailTest, SuccessIsColoured) {
  // Colour is set when a session is made, so this test needs one of its own. The newline comes
  // after the reset sequence and stays uncoloured.
  kxtest::CommandSession coloured(/*color=*/true);
  EXPECT_EQ(0, coloured.RunGroup("trail", {"send", "-f", File("trail_colour.json", "{}")}));
  EXPECT_EQ("\x1b[32;1mSuccess\x1b[0m\n", coloured.out.str());
}

TEST_F(TrailTest, OptionHelpListsBothNames) {
  common::Status status = Trail({"send", "-h"});
  // Asking for help ends as a failed status marked as usage, and the text goes to the error stream
  // rather than to the normal output.
  ASSERT_FALSE(status.ok());
  EXPECT_TRUE(status.error().usage);
  EXPECT_EQ(
      "Usage of kx trail send:\n"
      "  -f string\n"
      "    \tSpecify service provider settings file('PATH/filename').\n"
      "  -file string\n"
      "    \tSpecify service provider settings file('PATH/filename').\n",
      err.str());
  EXPECT_TRUE(sender.requests.empty());
}

}  // namespace
