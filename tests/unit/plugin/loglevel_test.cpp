// The loglevel group through the whole run: routing, help texts, the requests of set and show,
// the table that show prints, and what the user sees on failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "command_test_base.h"
#include "help_texts.h"
#include "plugin/kx_cli.h"

namespace {

using kxtest::Headers;
using kxtest::kSharedHeaders;
using kxtest::kFailed;

const std::string& kGroupHelp = kxtest::kLoglevelHelpText;

const char kSetHelp[] =
    "Set the log level (0|1|2) for Upstream Service.\n"
    "\n"
    "Usage:\n"
    "   cf kx loglevel set <level>\n"
    "\n"
    "ARGUMENTS:\n"
    "   --level|-l       Specify the log level (0|1|2).\n";

const char kShowHelp[] =
    "Show the log level of Upstream Service in current space.\n"
    "\n"
    "Usage:\n"
    "   cf kx loglevel show\n";

// Usage text that option errors and option help print to the error stream. It must stay a char
// array: NonNumericLevelNamesValueAndFlag takes its length with sizeof, which on a pointer would
// give the pointer's size.
const char kSetUsage[] =
    "Usage of kx loglevel set:\n"
    "  -l int\n"
    "    \tSpecify service loglevel value\n"
    "  -level int\n"
    "    \tSpecify service loglevel value\n";

// The heading stands alone because show has no options of its own, which is why even -l is refused
// there.
const char kShowUsage[] = "Usage of kx loglevel show:\n";

// The two headers that set adds come first and the shared ones follow. The whole list is compared
// with the request's, so a changed order fails the test just as a missing header does.
Headers SetHeaders() {
  Headers headers = {{"X-Auth-Organization-Id", "org-guid"}, {"X-Auth-Service-Inst-Id", "cli"}};
  headers.insert(headers.end(), kSharedHeaders.begin(), kSharedHeaders.end());
  return headers;
}

// The table of show for a one-digit level; the description column is as wide as its text.
std::string ShowTable(const std::string& level, const std::string& description) {
  // 11 is the length of "Description". The minimum keeps width - 11 below from wrapping around, as
  // size_t has no negative values. For "not record log" (14 characters) the width is 14, so the
  // heading gets 3 spaces of padding and the border 16 dashes.
  const size_t width = std::max<size_t>(description.size(), 11);
  const std::string border = "+-------+" + std::string(width + 2, '-') + "+\n";
  return border + "| Level | Description" + std::string(width - 11, ' ') + " |\n" + border +
         "| " + level + "     | " + description + std::string(width - description.size(), ' ') +
         " |\n" + border;
}

// One plug-in run with a complete login context and a fake service.
struct Session : kxtest::CommandSession {
  // Returns the exit status. The tests expect 0 for success, 1 for a refused command or answer,
  // and 2 for option errors and option help.
  int Run(const std::vector<std::string>& words) { return RunGroup("loglevel", words); }
  std::string Url() const { return cmd.login().AuthURL + "/v2/admin/loglevel/space-guid"; }
};

// Both spellings fill the same value, so the later one wins, and options end at the first plain
// word: in "-l 1 extra -l 2" the 2 is not read. Numbers may carry a base prefix, so 0x2 is sent as
// 2 and 010, being octal, as 8. The range is not checked on this side: 7 and -1 go out as typed.
TEST(Loglevel, SetSendsTheLevelOfTheLastOption) {
  struct Case {
    std::vector<std::string> words;
    std::string body;
  };
  const std::vector<Case> cases = {
      {{"set", "-l", "0"}, R"({"level":0})"},
      {{"set", "--level=0", "2"}, R"({"level":0})"},
      {{"set", "-l", "1", "--level", "2"}, R"({"level":2})"},
      {{"set", "--level", "2", "-l", "1"}, R"({"level":1})"},
      {{"set", "--level", "0x2"}, R"({"level":2})"},
      {{"set", "--level", "7"}, R"({"level":7})"},
      {{"set", "-level=010"}, R"({"level":8})"},
      {{"set", "--l=-1"}, R"({"level":-1})"},
      {{"set", "-l", "1", "extra", "-l", "2"}, R"({"level":1})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    // A new session for each case keeps requests and output of the previous case out of the
    // checks.
    Session s;
    EXPECT_EQ(0, s.Run(c.words));
    EXPECT_EQ("Success\n", s.out.str());
    EXPECT_EQ("", s.err.str());
    // Has to be an ASSERT, because the next line indexes the list and would read past its end if
    // nothing had been sent.
    ASSERT_EQ(1u, s.sender.requests.size());
    const plugin::HttpRequest& request = s.sender.requests[0];
    EXPECT_EQ("POST", request.method);
    // Url() builds its result from the same login. With an empty AuthURL both sides of the next
    // comparison could agree on an address without a host.
    EXPECT_FALSE(s.cmd.login().AuthURL.empty());
    EXPECT_EQ(s.Url(), request.url);
    // value_or turns a missing body into a readable mismatch instead of reading an empty optional.
    EXPECT_EQ(c.body, request.body.value_or("<none>"));
    EXPECT_EQ(SetHeaders(), request.headers);
  }
}

// Without -l or --level nothing is sent: a level typed as a word (which stops the options)
// would otherwise go out as 0 and switch recording off.
TEST(Loglevel, SetWithoutALevelOptionSendsNothing) {
  // Both "--" and a lone "-" end the options as a plain word does, so the -l after them is not
  // seen and the level counts as not given.
  const std::vector<std::vector<std::string>> cases = {
      {"set"}, {"set", "1"}, {"set", "1", "-l", "2"}, {"set", "--", "-l", "2"}, {"set", "-", "-l", "1"},
  };
  for (const auto& words : cases) {
    SCOPED_TRACE(::testing::PrintToString(words));
    Session s;
    EXPECT_EQ(1, s.Run(words));
    // This refusal comes from the command itself, not from option parsing, so it goes to the
    // normal output with status 1 and the error stream stays empty.
    EXPECT_EQ(
        kFailed + "CommandError: You must provide the log level with -l or --level (0, 1 or 2).\n",
        s.out.str());
    EXPECT_EQ("", s.err.str());
    EXPECT_TRUE(s.sender.requests.empty());
  }
}

TEST(Loglevel, ShowPrintsTheLevelAsATable) {
  struct Case {
    std::string answer;
    std::string level;
    std::string description;
  };
  // A fraction is cut toward zero before the level is looked up: 1.9 gives 1, 2.999 gives 2 and
  // -0.5 gives 0. Rounding would turn 1.9 into 2 and fail here.
  const std::vector<Case> cases = {
      {R"({"level":2})", "2", "record both headers and body of request and response"},
      {R"({"level":1.9})", "1", "record headers of request and response"},
      {R"({"level":0,"other":"x"})", "0", "not record log"},
      {R"({"level":2.999})", "2", "record both headers and body of request and response"},
      {R"({"level":-0.5})", "0", "not record log"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    Session s;
    s.sender.answers.push_back(plugin::HttpResponse{200, c.answer});
    EXPECT_EQ(0, s.Run({"show"}));
    EXPECT_EQ(ShowTable(c.level, c.description), s.out.str());
    ASSERT_EQ(1u, s.sender.requests.size());
    const plugin::HttpRequest& request = s.sender.requests[0];
    EXPECT_EQ("GET", request.method);
    EXPECT_EQ(s.Url(), request.url);
    EXPECT_FALSE(request.body.has_value());
    // Unlike set, show sends the shared headers alone, without the organization and instance
    // headers of SetHeaders.
    EXPECT_EQ(kSharedHeaders, request.headers);
  }
}

// The table is written out in full so that a mistake in ShowTable cannot hide the same mistake in
// the command. The description has 52 characters, hence 54 dashes. The extra word after show has
// no effect.
TEST(Loglevel, ShowExactTableForLevelTwo) {
  Session s;
  s.sender.answers.push_back(plugin::HttpResponse{200, R"({"level":2})"});
  EXPECT_EQ(0, s.Run({"show", "ignored"}));
  EXPECT_EQ(
      "+-------+------------------------------------------------------+\n"
      "| Level | Description                                          |\n"
      "+-------+------------------------------------------------------+\n"
      "| 2     | record both headers and body of request and response |\n"
      "+-------+------------------------------------------------------+\n",
      s.out.str());
}

TEST(Loglevel, ShowRefusesAnAnswerWithoutAUsableLevel) {
  // Only numbers that give 0, 1 or 2 after the cut are accepted, so 3, -1 and 1e300 fail like
  // values of another kind. A blank answer also ends here and not in the "not JSON" message.
  const std::vector<std::string> answers = {
      "{}",          R"({"level":"1"})", R"({"level":null})", R"({"level":true})",
      R"({"level":3})", R"({"level":-1})", R"({"level":1e300})", R"({"level":[1]})",
      "[1]",         "null",            "",                " \n",
  };
  for (const auto& answer : answers) {
    SCOPED_TRACE(answer);
    Session s;
    s.sender.answers.push_back(plugin::HttpResponse{200, answer});
    EXPECT_EQ(1, s.Run({"show"}));
    // The answer is repeated raw, without quotes or escapes, so the answer " \n" puts its own line
    // break before the final one.
    EXPECT_EQ(kFailed + "Failed: unexpected log level in the answer: " + answer + "\n", s.out.str());
  }
}

TEST(Loglevel, ShowRefusesAnAnswerThatIsNotJson) {
  Session s;
  // Text that cannot be parsed is quoted and escaped in the message, so the line break inside this
  // answer shows as a backslash and an n.
  s.sender.answers.push_back(plugin::HttpResponse{200, "<html>\n<body>Sign in</body>"});
  EXPECT_EQ(1, s.Run({"show"}));
  EXPECT_EQ(kFailed + "Failed: the service's answer is not JSON: \"<html>\\n<body>Sign in</body>\"\n",
            s.out.str());
}

TEST(Loglevel, RoutingAndHelpTexts) {
  struct Case {
    std::vector<std::string> words;
    int status;
    std::string out;
  };
  const std::string unexpected = kFailed + "Unexpected subcommand (%s) for log level, try 'cf kx "
                                 "help loglevel' to see subcommands\n";
  // Works on a copy of the template, so the placeholder is still there for the next call. An empty
  // word leaves empty parentheses.
  auto naming = [&](const std::string& word) {
    std::string text = unexpected;
    return text.replace(text.find("%s"), 2, word);
  };
  // Subcommand words are matched with their case, so "Set" and "SHOW" are unknown. Words after the
  // help topic are ignored.
  const std::vector<Case> cases = {
      {{}, 0, kGroupHelp},
      {{"help"}, 0, kGroupHelp},
      {{"help", "set"}, 0, kSetHelp},
      {{"help", "show", "more"}, 0, kShowHelp},
      {{"help", "list"}, 1, naming("list")},
      {{"help", "Set"}, 1, naming("Set")},
      {{"list"}, 1, naming("list")},
      {{"SHOW"}, 1, naming("SHOW")},
      {{""}, 1, naming("")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    Session s;
    EXPECT_EQ(c.status, s.Run(c.words));
    EXPECT_EQ(c.out, s.out.str());
    EXPECT_EQ("", s.err.str());
    EXPECT_TRUE(s.sender.requests.empty());
  }
}

TEST(Loglevel, OptionErrorsEndWithStatusTwo) {
  struct Case {
    std::vector<std::string> words;
    std::string err;
  };
  // Asking for help with -h or --help also ends with status 2, but prints the usage without an
  // error line before it.
  const std::vector<Case> cases = {
      {{"set", "-x"}, std::string("flag provided but not defined: -x\n") + kSetUsage},
      {{"set", "-l"}, std::string("flag needs an argument: -l\n") + kSetUsage},
      {{"set", "-h"}, kSetUsage},
      {{"set", "--help"}, kSetUsage},
      {{"show", "-l", "1"}, std::string("flag provided but not defined: -l\n") + kShowUsage},
      {{"show", "-help"}, kShowUsage},
      {{"show", "---x"}, std::string("bad flag syntax: ---x\n") + kShowUsage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    Session s;
    EXPECT_EQ(2, s.Run(c.words));
    EXPECT_EQ("", s.out.str());
    EXPECT_EQ(c.err, s.err.str());
    EXPECT_TRUE(s.sender.requests.empty());
  }
}

// The reason in an invalid-value message is the number reader's own wording.
TEST(Loglevel, NonNumericLevelNamesValueAndFlag) {
  // Each tuple holds the word as typed, the value the message must quote, and the flag name. The
  // message shows the flag with one dash even when two were typed. "--level=" counts as a given
  // but empty value, not as a missing argument.
  for (const auto& [word, value, flag] : std::vector<std::tuple<std::string, std::string, std::string>>{
           {"--level=abc", "abc", "level"}, {"-l=1.5", "1.5", "l"}, {"--level=", "", "level"},
           {"-l=99999999999999999999", "99999999999999999999", "l"}}) {
    SCOPED_TRACE(word);
    Session s;
    EXPECT_EQ(2, s.Run({"set", word}));
    const std::string err = s.err.str();
    const std::string head = "invalid value \"" + value + "\" for flag -" + flag + ": ";
    EXPECT_EQ(head, err.substr(0, head.size()));
    // Must come before the subtraction below, which would wrap around for a shorter text. The - 1
    // leaves out the array's terminating null.
    ASSERT_GE(err.size(), sizeof kSetUsage - 1);
    EXPECT_EQ(kSetUsage, err.substr(err.size() - (sizeof kSetUsage - 1)));
    // One line break before the usage means that the reason, whatever its wording, fits on a
    // single line.
    EXPECT_EQ(1u, std::count(err.begin(), err.end() - (sizeof kSetUsage - 1), '\n'));
    EXPECT_TRUE(s.sender.requests.empty());
  }
}

}  // namespace
