/*
 * Runs the kx command against a fake cf host and a fake sender and checks exit status, output
 * streams, host calls and requests sent. Apart from the uninstall marker and a refused output
 * format, a run through the host first asks for endpoint, login state, org, space and token, and
 * only then routes the words to a command; the recorded call names pin that order. Tests on the
 * fixture share its fakes within one test, while tables that alter the fakes make new ones for
 * each run. Environment variables belong to the whole process, so tests that set one also clear
 * it.
 */
#include "plugin/kx_cli.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <sstream>

#include "command_test_base.h"
#include "help_texts.h"
#include "plugin/endpoints.h"
#include "plugin/version.h"
#include "support/portable.h"

namespace {

using Calls = std::vector<std::string>;

// The host calls of a login that succeeds, in order; a login that fails leaves the beginning of
// this list.
const Calls kLoginCalls = {"ApiEndpoint",     "IsLoggedIn",  "GetCurrentOrg",
                           "GetCurrentOrg",   "GetCurrentSpace", "AccessToken"};

class KxCliTest : public kxtest::CommandTest {
 protected:
  // A KX_SERVICE_URL set in the developer's shell would override the endpoint choice, so it is
  // removed before each test.
  KxCliTest() : CommandTest(/*color=*/true) { kxtest::UnsetEnv("KX_SERVICE_URL"); }
};

const std::string& kFailed = kxtest::kFailedInColour;

using kxtest::kLoglevelHelpText;
using kxtest::kProfileHelpText;
using kxtest::kSettingHelpText;
using kxtest::kTrailHelpText;
using kxtest::kUsageText;

// Login comes before routing, so even an unknown command makes every login call. Names match by
// exact case, an empty argument list counts as a bare kx, and a further word after a help topic
// changes nothing: "help trail send" prints the trail help. "help help" is refused, as help is not
// a topic of its own.
TEST_F(KxCliTest, RoutesAndPrints) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
  } cases[] = {
      {{"kx"}, 0, kUsageText + "\n"},
      {{}, 0, kUsageText + "\n"},
      {{"kx", "help"}, 0, kUsageText + "\n"},
      {{"kx", "help", "setting"}, 0, kSettingHelpText},
      {{"kx", "help", "profile"}, 0, kProfileHelpText},
      {{"kx", "help", "loglevel"}, 0, kLoglevelHelpText},
      {{"kx", "help", "trail", "send"}, 0, kTrailHelpText},
      {{"kx", "setting"}, 0, kSettingHelpText},
      {{"kx", "help", "help"}, 1,
       kFailed + "Unexpected command (help) for kx, try --help to see commands\n"},
      {{"kx", "help", "Setting"}, 1,
       kFailed + "Unexpected command (Setting) for kx, try --help to see commands\n"},
      {{"kx", "bogus"}, 1, kFailed + "Unexpected command (bogus), try --help to see commands\n"},
      {{"kx", "Setting"}, 1,
       kFailed + "Unexpected command (Setting), try --help to see commands\n"},
      {{"kx", "--help"}, 1,
       kFailed + "Unexpected command (--help), try --help to see commands\n"},
      {{"kx", "-v"}, 1, kFailed + "Unexpected command (-v), try --help to see commands\n"},
      {{"kx", ""}, 1, kFailed + "Unexpected command (), try --help to see commands\n"},
  };
  for (const auto& c : cases) {
    // All rows share the fixture's stream and fake, so both are emptied before each run. err is
    // not emptied, so its check covers the rows before as well.
    out.str("");
    cli.calls.clear();
    std::string label = c.args.empty() ? "(none)" : c.args.back();
    EXPECT_EQ(c.status, Run(c.args)) << label;
    EXPECT_EQ(c.out, out.str()) << label;
    EXPECT_EQ(kLoginCalls, cli.calls) << label;
    EXPECT_EQ("", err.str());
    EXPECT_TRUE(sender.requests.empty());
  }
}

// Status 2 marks a command line the flag parser refused, as against 1 for a failed command; the
// message and the flag list go to err, leaving out empty.
TEST_F(KxCliTest, ParserStopIsStatusTwoWithNothingPrinted) {
  EXPECT_EQ(2, Run({"kx", "setting", "create", "-x"}));
  EXPECT_EQ("", out.str());
  EXPECT_EQ(
      "flag provided but not defined: -x\n"
      "Usage of kx setting create:\n"
      "  -f string\n    \tSpecify service provider settings file('PATH/filename').\n"
      "  -file string\n    \tSpecify service provider settings file('PATH/filename').\n",
      err.str());
  EXPECT_TRUE(sender.requests.empty());
}

// Each row breaks the login somewhere and names the calls made up to the stop. For endpoint, login
// state, org and space, an answered error gives advice while a failed call gives "Err: " and its
// cause; for the token both kinds print "Err: ".
TEST_F(KxCliTest, LoginFailuresPrintTheMessageAloneAndStop) {
  using common::Error;
  const std::string cause = "cf host call CliRpcCmd.X: the host closed the connection before the reply";
  struct Case {
    const char* label;
    std::function<void(kxtest::FakeCli&)> setup;
    std::string message;
    Calls calls;
  } cases[] = {
      // What the host answered: advice about the login.
      {"endpoint call answered with an error", [](kxtest::FakeCli& c) { c.api_endpoint = Error::Answered("rpc down"); },
       "Cannot continue. Is your API endpoint set?", {"ApiEndpoint"}},
      {"not logged in", [](kxtest::FakeCli& c) { c.logged_in = false; },
       "Not logged in. Use 'cf login' to log in.", {"ApiEndpoint", "IsLoggedIn"}},
      {"login question answered with an error", [](kxtest::FakeCli& c) { c.logged_in = Error::Answered("x"); },
       "Not logged in. Use 'cf login' to log in.", {"ApiEndpoint", "IsLoggedIn"}},
      {"empty endpoint then not logged in",
       [](kxtest::FakeCli& c) {
         // An empty endpoint does not stop the login; the next question, answered with false,
         // does.
         c.api_endpoint = std::string();
         c.logged_in = false;
       },
       "Not logged in. Use 'cf login' to log in.", {"ApiEndpoint", "IsLoggedIn"}},
      {"no org and no space",
       [](kxtest::FakeCli& c) {
         // With both missing, the org is tested first, so the space is never asked for.
         c.org = host::Org{};
         c.space = host::Space{};
       },
       "No org targeted, use 'cf target -o ORG'", {"ApiEndpoint", "IsLoggedIn", "GetCurrentOrg"}},
      {"org call answered with an error", [](kxtest::FakeCli& c) { c.org = Error::Answered("boom"); },
       "No org targeted, use 'cf target -o ORG'", {"ApiEndpoint", "IsLoggedIn", "GetCurrentOrg"}},
      {"no space", [](kxtest::FakeCli& c) { c.space = host::Space{"", "name-only"}; },
       "No space targeted, use 'cf target -s SPACE'",
       {"ApiEndpoint", "IsLoggedIn", "GetCurrentOrg", "GetCurrentOrg", "GetCurrentSpace"}},
      {"space call answered with an error", [](kxtest::FakeCli& c) { c.space = Error::Answered("boom"); },
       "No space targeted, use 'cf target -s SPACE'",
       {"ApiEndpoint", "IsLoggedIn", "GetCurrentOrg", "GetCurrentOrg", "GetCurrentSpace"}},
      {"token call answered with an error", [](kxtest::FakeCli& c) { c.token = Error::Answered("token expired"); },
       "Err: token expired", kLoginCalls},
      // The call itself failed: that, with its cause, whichever call it was.
      {"endpoint call failed", [&](kxtest::FakeCli& c) { c.api_endpoint = Error{cause}; }, "Err: " + cause,
       {"ApiEndpoint"}},
      {"login question failed", [&](kxtest::FakeCli& c) { c.logged_in = Error{cause}; }, "Err: " + cause,
       {"ApiEndpoint", "IsLoggedIn"}},
      {"org call failed", [&](kxtest::FakeCli& c) { c.org = Error{cause}; }, "Err: " + cause,
       {"ApiEndpoint", "IsLoggedIn", "GetCurrentOrg"}},
      {"space call failed", [&](kxtest::FakeCli& c) { c.space = Error{cause}; }, "Err: " + cause,
       {"ApiEndpoint", "IsLoggedIn", "GetCurrentOrg", "GetCurrentOrg", "GetCurrentSpace"}},
      {"token call failed", [&](kxtest::FakeCli& c) { c.token = Error{cause}; }, "Err: " + cause, kLoginCalls},
  };
  // A usage, a help, an unknown and a service command: login fails the same way before any of them
  // is looked at.
  const std::vector<std::vector<std::string>> command_lines = {
      {"kx"}, {"kx", "help", "setting"}, {"kx", "bogus"}, {"kx", "setting", "list"}};
  for (const auto& c : cases) {
    for (const auto& args : command_lines) {
      kxtest::CommandSession s(/*color=*/true);
      c.setup(s.cli);
      EXPECT_EQ(1, s.Run(args)) << c.label;
      EXPECT_EQ(c.message + "\n", s.out.str()) << c.label;
      EXPECT_EQ("", s.err.str());
      EXPECT_EQ(c.calls, s.cli.calls) << c.label;
      EXPECT_TRUE(s.sender.requests.empty()) << c.label;
    }
    // cf upgrades a plug-in by uninstalling it first: the marker is answered whatever the
    // login state, without a host call, or the upgrade would leave no kx installed.
    kxtest::CommandSession s(/*color=*/true);
    c.setup(s.cli);
    EXPECT_EQ(0, s.Run({"CLI-MESSAGE-UNINSTALL"})) << c.label;
    EXPECT_EQ("\x1b[35;1mThanks for using Veltra-Kestrix plugin!\x1b[0m\n", s.out.str()) << c.label;
    EXPECT_EQ("", s.err.str());
    EXPECT_TRUE(s.cli.calls.empty()) << c.label;
    EXPECT_TRUE(s.sender.requests.empty()) << c.label;
  }
}

// The fake is logged in here, so the empty call list shows that the marker is recognised before
// login starts, not that login failed early.
TEST_F(KxCliTest, UninstallMarkerLoggedInAsksTheHostNothing) {
  EXPECT_EQ(0, Run({"CLI-MESSAGE-UNINSTALL"}));
  EXPECT_EQ("\x1b[35;1mThanks for using Veltra-Kestrix plugin!\x1b[0m\n", out.str());
  EXPECT_TRUE(cli.calls.empty());
  EXPECT_TRUE(sender.requests.empty());
}

// The help command sends nothing itself, so what the context holds afterwards comes from login
// alone.
TEST_F(KxCliTest, CheckLoginFillsTheContext) {
  cli.api_endpoint = std::string(KX_API_ROW2);
  cli.org = host::Org{"org-1", "o"};
  cli.token = std::string(" bearer  abc\t");
  ASSERT_EQ(0, Run({"kx", "help", "trail"}));
  EXPECT_EQ(KX_SERVICE_STAGING_US, cmd.login().AuthURL);
  EXPECT_EQ("space-guid", cmd.login().ProjectId);
  EXPECT_EQ("org-1", cmd.login().OrgId);
  EXPECT_EQ(" bearer  abc\t", cmd.login().AccessToken);  // exactly as the host gave it
}

TEST_F(KxCliTest, TheSecondOrgAnswerIsTheOneKept) {
  // The first org answer only gates; OrgId comes from the second call, untested, unless that
  // call failed in itself.
  struct TwoOrgs : kxtest::FakeCli {
    common::Error second{"gone"};
    int n = 0;
    common::Result<host::Org> GetCurrentOrg() override {
      // The override replaces the base method, so it has to record the call itself for the order
      // check at the end.
      calls.push_back("GetCurrentOrg");
      if (n++ == 0) return host::Org{"first", "o"};
      return second;
    }
  };
  TwoOrgs answered;
  // An answered error in the second call is tolerated: login goes on to the space and leaves OrgId
  // empty.
  answered.second = common::Error::Answered("gone");
  EXPECT_EQ(0, cmd.Run(answered, {"kx"}));
  EXPECT_EQ("", cmd.login().OrgId);
  EXPECT_EQ("space-guid", cmd.login().ProjectId);

  out.str("");
  TwoOrgs failed;
  // A call failure in the same place stops the run, and the space is never asked for.
  failed.second = common::Error{"cf host call CliRpcCmd.GetCurrentOrg: reading the reply: gob: bad"};
  EXPECT_EQ(1, cmd.Run(failed, {"kx"}));
  EXPECT_EQ("Err: cf host call CliRpcCmd.GetCurrentOrg: reading the reply: gob: bad\n", out.str());
  EXPECT_EQ((Calls{"ApiEndpoint", "IsLoggedIn", "GetCurrentOrg", "GetCurrentOrg"}), failed.calls);
}

TEST_F(KxCliTest, EndpointChoiceAndOverride) {
  // With a slash appended, the address no longer gives the service that CheckLoginFillsTheContext
  // expects for it without one, so the slash changes the choice.
  cli.api_endpoint = std::string(KX_API_ROW2) + "/";
  Run({"kx"});
  EXPECT_EQ(KX_SERVICE_PRODUCTION_UK, cmd.login().AuthURL);
  // The override beats the host's endpoint and is stored without its final slash.
  kxtest::SetEnv("KX_SERVICE_URL", "https://127.0.0.1:9/");
  Run({"kx"});
  kxtest::UnsetEnv("KX_SERVICE_URL");
  EXPECT_EQ("https://127.0.0.1:9", cmd.login().AuthURL);
}

TEST_F(KxCliTest, AServiceUrlWithoutTlsStopsTheRunBeforeAnyRequest) {
  kxtest::SetEnv("KX_SERVICE_URL", "http://127.0.0.1:9");
  const int status = Run({"kx", "setting", "list"});
  // Cleared before the checks, so the variable is gone whatever they find; the environment
  // outlives this test.
  kxtest::UnsetEnv("KX_SERVICE_URL");
  EXPECT_EQ(1, status);
  EXPECT_EQ("KX_SERVICE_URL must be an https:// URL with a host name; nothing was sent\n", out.str());
  EXPECT_TRUE(sender.requests.empty());
  EXPECT_EQ("", cmd.login().AccessToken);
}

TEST_F(KxCliTest, FailureOfAHandlerIsPrintedOnce) {
  // An empty body leaves nothing after "Failed: ". Comparing the whole output shows that the
  // message is not printed a second time.
  sender.answers.push_back(plugin::HttpResponse{500, ""});
  EXPECT_EQ(1, Run({"kx", "setting", "list"}));
  EXPECT_EQ(kFailed + "Failed: \n", out.str());
}

TEST_F(KxCliTest, Metadata) {
  host::PluginMetadata m = cmd.GetMetadata();
  EXPECT_EQ("Veltra-Kestrix", m.Name);
  EXPECT_EQ(1, m.Version.Major);
  EXPECT_EQ(0, m.Version.Minor);
  EXPECT_EQ(0, m.Version.Build);
  EXPECT_EQ(0, m.MinCliVersion.Major + m.MinCliVersion.Minor + m.MinCliVersion.Build);
  ASSERT_EQ(1u, m.Commands.size());
  EXPECT_EQ("kx", m.Commands[0].Name);
  EXPECT_EQ("", m.Commands[0].Alias);
  EXPECT_EQ("Veltra Kestrix plug-in. To obtain more information use --help.", m.Commands[0].HelpText);
  EXPECT_EQ(kUsageText, m.Commands[0].UsageDetails.Usage);
  EXPECT_EQ((std::map<std::string, std::string>{
                {"-verbose|-v", "Print verbose debug information."},
                {"-help|-h", "Help usage of this command."}}),
            m.Commands[0].UsageDetails.Options);
  EXPECT_TRUE(cli.calls.empty());
}

// Started by hand: validation and the version need no host; everything else says how to
// install the binary. Nothing reaches the host or the service.
TEST_F(KxCliTest, WithoutTheHost) {
  const auto hint = [](const std::string& self) {
    return "This binary is a cf plug-in: install it with \"cf install-plugin -f " + self +
           "\" and run it as \"cf kx\".\nWithout cf it checks a profile (\"" + self +
           " profile validate -f FILE\") and tells its version (\"" + self + " --version\"); \"" + self +
           " --help\" lists all it does without cf.\n";
  };
  const std::string usage =
      "Usage of kx profile validate:\n"
      "  -f string\n    \tSpecify the service profile yaml file('PATH/filename').\n"
      "  -file string\n    \tSpecify the service profile yaml file('PATH/filename').\n";
  // The first word is the program's own path. Among these rows only "--version" as the sole word
  // and "profile validate" directly after the path are served; with "kx" in front, a single dash,
  // or an extra word after --version, the hint comes back with status 1. A file name without -f is
  // not taken, hence the empty name in "()". --help prints the same usage as a bad flag, also with
  // status 2.
  struct Case {
    std::vector<std::string> argv;
    int status;
    std::string out, err;
  } cases[] = {
      {{}, 1, hint("<path>"), ""},
      {{"/opt/kx"}, 1, hint("/opt/kx"), ""},
      {{"/opt/kx", "kx"}, 1, hint("/opt/kx"), ""},
      {{"/opt/kx", "setting", "list"}, 1, hint("/opt/kx"), ""},
      {{"/opt/kx", "profile"}, 1, hint("/opt/kx"), ""},
      {{"/opt/kx", "profile", "list"}, 1, hint("/opt/kx"), ""},
      {{"/opt/kx", "kx", "profile", "validate"}, 1, hint("/opt/kx"), ""},
      {{"/opt/kx", "--version", "x"}, 1, hint("/opt/kx"), ""},
      {{"/opt/kx", "-version"}, 1, hint("/opt/kx"), ""},
      {{"/opt/kx", "--version"}, 0, "Veltra-Kestrix " KX_VERSION_STRING "\n", ""},
      {{"/opt/kx", "profile", "validate"}, 1, kFailed + "Error: () is not a valid file name.\n", ""},
      {{"/opt/kx", "profile", "validate", "p.yaml"}, 1,
       kFailed + "Error: () is not a valid file name.\n", ""},
      {{"/opt/kx", "profile", "validate", "-f", "missing.yml"}, 1,
       kFailed + "open missing.yml: no such file or directory\n", ""},
      {{"/opt/kx", "profile", "validate", "-x"}, 2, "", "flag provided but not defined: -x\n" + usage},
      {{"/opt/kx", "profile", "validate", "--help"}, 2, "", usage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.argv));
    kxtest::CommandSession s(/*color=*/true);
    EXPECT_EQ(c.status, s.cmd.RunWithoutHost(c.argv));
    EXPECT_EQ(c.out, s.out.str());
    EXPECT_EQ(c.err, s.err.str());
    EXPECT_TRUE(s.sender.requests.empty());
    // No host is attached on this path, so a command that reached for it would find a null
    // pointer.
    EXPECT_EQ(nullptr, s.cmd.cli());
  }
  // The program's path is outside text: escaped on a terminal, as it stands through a pipe.
  for (bool terminal : {false, true}) {
    // On a terminal ESC and BEL are written as \x1b and \x07; through a pipe the path keeps its
    // bytes, so a script reads the real one.
    kxtest::CommandSession s(/*color=*/false, terminal);
    EXPECT_EQ(1, s.cmd.RunWithoutHost({"/opt/\x1b]0;x\akx"}));
    EXPECT_EQ(hint(terminal ? "/opt/\\x1b]0;x\\x07kx" : "/opt/\x1b]0;x\akx"), s.out.str());
  }
}

}  // namespace

// Text from the service or the host reaches a terminal with its control characters escaped,
// and a pipe byte for byte; the colour codes of the status words are the plug-in's own.
TEST(KxCliTerminal, OutsideTextIsShownEscapedOnATerminal) {
  // The answer as status and body, not an HttpResponse: GCC 12 at -O3 warns falsely
  // (-Wmaybe-uninitialized) about a table whose rows hold a struct with default member
  // initialisers.
  struct Case {
    const char* label;
    std::vector<std::string> args;
    long status;
    std::string body;
    // piped and terminal hold the whole expected output, except for the table row, which is
    // checked for one line and leaves piped empty.
    std::string piped;
    std::string terminal;
  };
  const std::string forged = "gone\r\x1b[2J\x1b]0;title\x07\tx\n\x7f\xC2\x9B";
  const std::vector<Case> cases = {
      {"failed body", {"kx", "setting", "list"}, 500, forged,
       kFailed + "Failed: " + forged + "\n",
       kFailed + "Failed: gone\\x0d\\x1b[2J\\x1b]0;title\\x07\tx\n\\x7f\\u009b\n"},
      {"re-indented answer", {"kx", "setting", "list"}, 200, "{\"a\":\"\x7f\xC2\x9B\"}\r\n",
       "{\n  \"a\": \"\x7f\xC2\x9B\"\n}\r\n\n", "{\n  \"a\": \"\\x7f\\u009b\"\n}\\x0d\n\n"},
      {"table cell", {"kx", "profile", "show", "x"}, 200, "{\"id\":\"\x7f\"}",
       "", "| Id           | \\x7f  |\n"},
  };
  for (bool terminal : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.label) + (terminal ? " on a terminal" : " through a pipe"));
      std::ostringstream out, err;
      // The third argument turns colour on, the fourth says whether output goes to a terminal.
      // They are independent, so the status word keeps its colour codes in both modes.
      plugin::Console console(out, err, true, terminal);
      kxtest::FakeCli cli;
      kxtest::FakeSender sender;
      sender.answers.push_back(plugin::HttpResponse{c.status, c.body});
      plugin::KestrixCmd cmd(console, sender);
      cmd.Run(cli, c.args);
      const std::string& want = terminal ? c.terminal : c.piped;
      // The cell is six wide either way: one raw byte plus five blanks, or the four characters of
      // \x7f plus two. Padding therefore follows escaping, and the columns stay aligned.
      if (std::string(c.label) == "table cell") {
        const bool raw = out.str().find("| Id           | \x7f     |\n") != std::string::npos;
        EXPECT_EQ(!terminal, raw) << out.str();
        if (terminal) {
          EXPECT_NE(std::string::npos, out.str().find(want)) << out.str();
        }
      } else {
        EXPECT_EQ(want, out.str());
      }
    }
  }
  // A host's error text too.
  std::ostringstream out, err;
  plugin::Console console(out, err, false, true);
  kxtest::FakeCli cli;
  cli.token = common::Error{"bad\x1b[31m"};
  kxtest::FakeSender sender;
  plugin::KestrixCmd cmd(console, sender);
  EXPECT_EQ(1, cmd.Run(cli, {"kx"}));
  EXPECT_EQ("Err: bad\\x1b[31m\n", out.str());
}

TEST(KxCliAnswers, InvalidUtf8DoesNotEmptyTheOutput) {
  std::ostringstream out, err;
  plugin::Console console(out, err, false);
  kxtest::FakeCli cli;
  kxtest::FakeSender sender;
  plugin::KestrixCmd cmd(console, sender);
  // E9 alone is not valid UTF-8; it must not stop the level from being read and shown.
  sender.answers.push_back(plugin::HttpResponse{200, "{\"level\":1,\"note\":\"\xE9\"}"});
  EXPECT_EQ(0, cmd.Run(cli, {"kx", "loglevel", "show"}));
  EXPECT_NE(std::string::npos, out.str().find("| 1     | record headers of request and response |"))
      << out.str();
  out.str("");
  // Re-indenting passes the bad byte through unchanged, unlike the table below.
  sender.answers.push_back(plugin::HttpResponse{200, "{\"name\":\"caf\xE9\",\"x\":1}"});
  EXPECT_EQ(0, cmd.Run(cli, {"kx", "setting", "list"}));
  EXPECT_EQ("{\n  \"name\": \"caf\xE9\",\n  \"x\": 1\n}\n", out.str());
  out.str("");
  sender.answers.push_back(plugin::HttpResponse{
      200, "{\"data\":[{\"id\":\"1\",\"name\":\"caf\xE9\"},{\"id\":\"2\",\"name\":\"b\"}]}"});
  EXPECT_EQ(0, cmd.Run(cli, {"kx", "profile", "list"}));
  // In the table the byte becomes U+FFFD, three bytes in UTF-8. Width is counted in bytes: "caf"
  // plus three is 6, so "b" gets five blanks of padding.
  EXPECT_NE(std::string::npos, out.str().find("| 1  | caf\xEF\xBF\xBD |")) << out.str();
  EXPECT_NE(std::string::npos, out.str().find("| 2  | b      |")) << out.str();
}

TEST(KxCliAnswers, OversizedAnswersFailWithNothingPrinted) {
  struct Case {
    const char* label;
    std::vector<std::string> args;
    std::string body;
    std::string error;
  };
  std::string empties = "{\"data\":[{}";
  // 200,001 empty objects take about 600 KB of text, yet the values built from them pass the 21
  // MiB limit, so the check has to count memory and not the length of the answer.
  for (int i = 0; i < 200000; ++i) empties += ",{}";
  empties += "]}";
  // One name of 1 MiB sets the column's width for all 101 rows, so the table would need about 101
  // MiB from an answer of little more than 1 MiB.
  std::string wide = "{\"data\":[{\"name\":\"" + std::string(size_t{1} << 20, 'n') + "\"}";
  for (int i = 0; i < 100; ++i) wide += ",{}";
  wide += "]}";
  const std::vector<Case> cases = {
      {"values", {"kx", "profile", "list"}, empties,
       "The answer is too large to read (its values would take more than 21 MiB of memory)"},
      {"laid-out table", {"kx", "profile", "list"}, wide,
       "The answer is too large to show as a table (more than 64 MiB)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::ostringstream out, err;
    plugin::Console console(out, err, false);
    kxtest::FakeCli cli;
    kxtest::FakeSender sender;
    sender.answers.push_back(plugin::HttpResponse{200, c.body});
    plugin::KestrixCmd cmd(console, sender);
    EXPECT_EQ(1, cmd.Run(cli, c.args));
    EXPECT_EQ("FAILED\n" + c.error + "\n", out.str());
  }
}

// With JSON output, stdout holds the document or nothing; failures, login failures and
// refused output values go to stderr with their control characters escaped.
TEST(KxCliJsonOutput, FailuresGoToStderr) {
  struct Case {
    const char* label;
    std::vector<std::string> args;
    const char* variable;
    bool logged_in;
    long status;
    std::string body;
    int exit;
    std::string out, err;
    // Requests that reached the sender; 0 shows that the run stopped before sending, though an
    // answer was waiting.
    size_t sent;
  };
  // KX_OUTPUT=xml stops loglevel show but not profile delete, which runs regardless. An explicit
  // --output text sends the failure back to stdout although the variable says json.
  const std::vector<Case> cases = {
      {"document", {"kx", "setting", "list", "--output", "json"}, nullptr, true, 200, "{ \"a\" : 1 }", 0,
       "{\"a\":1}\n", "", 1},
      {"service failure", {"kx", "setting", "list"}, "json", true, 500, "bad\x1b[2J", 1, "",
       "FAILED\nFailed: bad\\x1b[2J\n", 1},
      {"login failure", {"kx", "profile", "list", "--output=json"}, nullptr, false, 200, "{}", 1, "",
       "Not logged in. Use 'cf login' to log in.\n", 0},
      {"refused value", {"kx", "loglevel", "show"}, "xml", true, 200, "{}", 1, "",
       "FAILED\nKX_OUTPUT must be text or json, not \"xml\"; nothing was sent\n", 0},
      {"text wins by the option", {"kx", "setting", "list", "--output", "text"}, "json", true, 500, "x", 1,
       "FAILED\nFailed: x\n", "", 1},
      {"a command that does not read", {"kx", "profile", "delete", "x"}, "xml", true, 200, "", 0,
       "Deleted successfully\n", "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.variable != nullptr) {
      kxtest::SetEnv("KX_OUTPUT", c.variable);
    } else {
      kxtest::UnsetEnv("KX_OUTPUT");
    }
    kxtest::CommandSession s;
    s.cli.logged_in = c.logged_in;
    s.sender.answers.push_back(plugin::HttpResponse{c.status, c.body});
    EXPECT_EQ(c.exit, s.Run(c.args));
    EXPECT_EQ(c.out, s.out.str());
    EXPECT_EQ(c.err, s.err.str());
    EXPECT_EQ(c.sent, s.sender.requests.size());
    // Only the refused value stops before the first host call; a failed login has already asked.
    // The std::string makes this a comparison of text rather than of pointers.
    EXPECT_EQ(c.label == std::string("refused value"), s.cli.calls.empty());
  }
  // Later tests in the same process would otherwise run with the last row's xml.
  kxtest::UnsetEnv("KX_OUTPUT");
}
