/*
 * Runs the `setting` commands and checks their exit status, printed text and HTTP requests. Run
 * passes the words that follow `setting`; the base fixture's `sender` hands out queued answers and
 * records requests, `cli` records the calls made to the host, and `out` and `err` collect the
 * output. What they collect stays for the length of a test, so tests with several runs clear what
 * must not carry over, and queue an answer before the run that is to receive it. Expected texts
 * are compared whole, so a changed blank, newline or colour code fails a case.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "command_test_base.h"
#include "help_texts.h"
#include "support/portable.h"

namespace {

using kxtest::Headers;
// Binding these references reads nothing from the objects, so the order in which static objects
// are initialised does not matter; their contents are first used when a test runs.
const Headers& kShared = kxtest::kSharedHeaders;
const std::string& kSuccess = kxtest::kSuccessInColour;
const std::string& kFailed = kxtest::kFailedInColour;
using kxtest::kSettingHelpText;
// One option appears under both its names. As this is a char array, the cases below wrap it in
// std::string: a literal and an array cannot be joined with +.
const char kListing[] =
    "  -f string\n    \tSpecify service provider settings file('PATH/filename').\n"
    "  -file string\n    \tSpecify service provider settings file('PATH/filename').\n";

class SettingTest : public kxtest::CommandTest {
 protected:
  // GoogleTest builds a new fixture for each test, so the variable is set before the test body and
  // removed after it. The base constructor runs first and does not see it yet. Request URLs
  // expected below start with this value.
  SettingTest() : CommandTest(/*color=*/true) { kxtest::SetEnv("KX_SERVICE_URL", "https://svc.test"); }
  ~SettingTest() override { kxtest::UnsetEnv("KX_SERVICE_URL"); }

  int Run(const std::vector<std::string>& words) { return RunGroup("setting", words); }
  // A body of std::nullopt means a request without one, which differs from a present but empty
  // string. The helper must return void because it uses ASSERT_EQ.
  void ExpectOneRequest(const std::string& method, const std::string& url,
                        const std::optional<std::string>& body) {
    // Keeps the [0] below in range. On failure it leaves only this helper; the calling test goes
    // on.
    ASSERT_EQ(1u, sender.requests.size());
    EXPECT_EQ(method, sender.requests[0].method);
    EXPECT_EQ(url, sender.requests[0].url);
    EXPECT_EQ(body, sender.requests[0].body);
    EXPECT_EQ(kShared, sender.requests[0].headers);
  }
};

TEST_F(SettingTest, CreateAndUpdateSendTheFileUnchanged) {
  // The length is given because the bytes hold a NUL: 16 characters of text, then NUL, 0xFF and LF
  // make 19. Without it the string would end at the NUL and the test would miss a body cut short
  // there.
  const std::string bytes("not json at all \0\xff\n", 19);
  const std::string path = File("s.json", bytes);
  struct Case {
    std::vector<std::string> args;
    std::string method;
  } cases[] = {
      {{"create", "-f", path}, "POST"},
      {{"create", "--file=" + path}, "POST"},
      {{"create", "-f", "elsewhere", "--file", path}, "POST"},  // the last one wins
      {{"update", "-file", path, "ignored", "-x"}, "PUT"},
  };
  for (const auto& c : cases) {
    sender.requests.clear();
    out.str("");
    EXPECT_EQ(0, Run(c.args));
    EXPECT_EQ(kSuccess, out.str());
    ExpectOneRequest(c.method, "https://svc.test/v2/setting", bytes);
  }
  // An empty file is still sent, with an empty body rather than none.
  std::string empty = File("empty.json", "");
  sender.requests.clear();
  EXPECT_EQ(0, Run({"create", "-f", empty}));
  ExpectOneRequest("POST", "https://svc.test/v2/setting", std::string());
}

TEST_F(SettingTest, CreateFailuresBeforeAnyRequest) {
  // A missing or unreadable file gives status 1 and a message on `out`; a flag that cannot be
  // parsed, or a request for help, gives 2 and the usage on `err`. Flags end at the first plain
  // word, so in `create foo -f s.json` the -f is not seen and no file counts as given. An empty
  // value, as in `-f=`, counts as no file too.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out, err;
  } cases[] = {
      {{"create"}, 1, kFailed + "CommandError: You must provide service provider settings file.\n", ""},
      {{"create", "-f="}, 1, kFailed + "CommandError: You must provide service provider settings file.\n", ""},
      {{"update", "s.json"}, 1, kFailed + "CommandError: You must provide service provider settings file.\n", ""},
      {{"create", "foo", "-f", "s.json"}, 1, kFailed + "CommandError: You must provide service provider settings file.\n", ""},
      {{"create", "-f", "no/such file.json"}, 1, kFailed + "Parsing your settings file (no/such file.json) error\n", ""},
      {{"update", "-f", "/tmp"}, 1, kFailed + "Parsing your settings file (/tmp) error\n", ""},
      {{"create", "-x"}, 2, "", "flag provided but not defined: -x\nUsage of kx setting create:\n" + std::string(kListing)},
      {{"update", "-f"}, 2, "", "flag needs an argument: -f\nUsage of kx setting update:\n" + std::string(kListing)},
      {{"update", "--help"}, 2, "", "Usage of kx setting update:\n" + std::string(kListing)},
      {{"create", "-h", "-f", "x"}, 2, "", "Usage of kx setting create:\n" + std::string(kListing)},
  };
  // Requests are not cleared between cases, since none may send one: a stray request fails its own
  // case and those after it.
  for (const auto& c : cases) {
    out.str("");
    err.str("");
    EXPECT_EQ(c.status, Run(c.args)) << c.args.back();
    EXPECT_EQ(c.out, out.str()) << c.args.back();
    EXPECT_EQ(c.err, err.str()) << c.args.back();
    EXPECT_TRUE(sender.requests.empty());
  }
}

TEST_F(SettingTest, DeleteShowAndListRequests) {
  sender.answers.push_back(plugin::HttpResponse{200, "{\"ignored\":1}"});
  // Words after the space are ignored.
  EXPECT_EQ(0, Run({"delete", "space-guid", "extra"}));
  EXPECT_EQ("\x1b[32;1mDeleted successfully\x1b[0m\n", out.str());
  ExpectOneRequest("DELETE", "https://svc.test/v2/setting/space-guid", std::nullopt);
  EXPECT_EQ(6u, cli.calls.size());  // the login calls only: the GUID needs no lookup

  sender.requests.clear();
  out.str("");
  sender.answers.push_back(plugin::HttpResponse{200, "{\"a\":[1,{}]}\n"});
  EXPECT_EQ(0, Run({"show", "space-guid"}));
  // The body is indented by two blanks a level, while an empty object stays on one line. Its own
  // final LF is kept and another is added, hence two here; "[]" below has none and ends in one.
  EXPECT_EQ("{\n  \"a\": [\n    1,\n    {}\n  ]\n}\n\n", out.str());
  ExpectOneRequest("GET", "https://svc.test/v2/setting/space-guid", std::nullopt);

  sender.requests.clear();
  out.str("");
  sender.answers.push_back(plugin::HttpResponse{200, "[]"});
  // `list` ignores further words, even an unknown flag that makes `create` fail with status 2.
  EXPECT_EQ(0, Run({"list", "-x", "whatever"}));
  EXPECT_EQ("[]\n", out.str());
  ExpectOneRequest("GET", "https://svc.test/v2/setting", std::nullopt);

  for (const char* body : {"", " \r\n\t"}) {  // blank: nothing to show
    sender.requests.clear();
    out.str("");
    sender.answers.push_back(plugin::HttpResponse{200, body});
    EXPECT_EQ(0, Run({"list"}));
    EXPECT_EQ("\n", out.str());
  }
}

// A 200 answer that is not JSON, such as a proxy's login page, is no setting to show.
TEST_F(SettingTest, ShowAndListFailOnAnAnswerThatIsNotJson) {
  // The refused body is quoted with its CR, LF and quotation marks escaped, so it stays on one
  // line. Valid JSON followed by other text is refused as a whole, not shown up to the point where
  // it breaks.
  struct Case {
    std::vector<std::string> args;
    std::string body;
    std::string out;
  } cases[] = {
      {{"list"}, "<html>Sign in</html>",
       kFailed + "Failed: the service's answer is not JSON: \"<html>Sign in</html>\"\n"},
      {{"show", "space-guid"}, "502 Bad Gateway\r\n",
       kFailed + "Failed: the service's answer is not JSON: \"502 Bad Gateway\\r\\n\"\n"},
      {{"list"}, "{\"a\":1} trailing", kFailed + "Failed: the service's answer is not JSON: "
                                              "\"{\\\"a\\\":1} trailing\"\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    sender.requests.clear();
    out.str("");
    sender.answers.push_back(plugin::HttpResponse{200, c.body});
    EXPECT_EQ(1, Run(c.args));
    EXPECT_EQ(c.out, out.str());
    // The failure comes after the request was answered, and the request is not repeated.
    EXPECT_EQ(1u, sender.requests.size());
  }
}

TEST_F(SettingTest, SpaceArgument) {
  // Two names, "dev" and "-f", lead to the GUID the commands accept. "prod" is found but has
  // another GUID, so it is refused with its own message. "other-guid" is looked up as a name and
  // not found, as is "SPACE-GUID", because case counts. "-f" shows that `delete` reads a leading
  // dash as part of a name, not as a flag.
  cli.spaces = {{"space-guid", "dev"}, {"other-guid", "prod"}, {"space-guid", "-f"}};
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::vector<std::string> lookups;
    bool sent;
  } cases[] = {
      {{"show", "dev"}, 0, "\n", {"GetSpace dev"}, true},
      {{"delete", "dev"}, 0, "\x1b[32;1mDeleted successfully\x1b[0m\n", {"GetSpace dev"}, true},
      {{"delete", "-f"}, 0, "\x1b[32;1mDeleted successfully\x1b[0m\n", {"GetSpace -f"}, true},
      {{"show", "prod"}, 1, kFailed + "Please Specify your current space Id or name\n", {"GetSpace prod"}, false},
      {{"delete", "other-guid"}, 1, kFailed + "Error: Space other-guid not found\n", {"GetSpace other-guid"}, false},
      {{"show", "SPACE-GUID"}, 1, kFailed + "Error: Space SPACE-GUID not found\n", {"GetSpace SPACE-GUID"}, false},
      {{"show"}, 1, kFailed + "CommandError: You must provide space id or name.\n", {}, false},
      {{"delete"}, 1, kFailed + "CommandError: You must provide space id or name.\n", {}, false},
  };
  for (const auto& c : cases) {
    out.str("");
    cli.calls.clear();
    sender.requests.clear();
    EXPECT_EQ(c.status, Run(c.args)) << c.args.back();
    EXPECT_EQ(c.out, out.str()) << c.args.back();
    // Skips the six login calls, leaving the lookups. A run must therefore make those six even
    // when its argument is missing, or begin() + 6 would pass the end.
    std::vector<std::string> lookups(cli.calls.begin() + 6, cli.calls.end());
    EXPECT_EQ(c.lookups, lookups) << c.args.back();
    EXPECT_EQ(c.sent, !sender.requests.empty()) << c.args.back();
    if (c.sent) {
      EXPECT_EQ("https://svc.test/v2/setting/space-guid", sender.requests[0].url);
    }
  }
}

// cf's lookup by name goes through the V2 interface, which a foundation may have turned off:
// the targeted space's own name then stands for its GUID, after the one lookup; any other name
// still fails with the host's error.
TEST_F(SettingTest, TargetedSpaceNameWhenTheLookupFails) {
  cli.space = host::Space{"space-guid", "dev"};
  // With no spaces known, each lookup by name fails, and only the targeted space set above can
  // still match.
  cli.spaces = {};
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
  } cases[] = {
      {{"show", "dev"}, 0, "\n"},
      {{"delete", "dev"}, 0, "\x1b[32;1mDeleted successfully\x1b[0m\n"},
      {{"show", "prod"}, 1, kFailed + "Error: Space prod not found\n"},
      {{"delete", "Dev"}, 1, kFailed + "Error: Space Dev not found\n"},
      {{"show", ""}, 1, kFailed + "Error: Space  not found\n"},
  };
  for (const auto& c : cases) {
    out.str("");
    cli.calls.clear();
    sender.requests.clear();
    EXPECT_EQ(c.status, Run(c.args)) << c.args.back();
    EXPECT_EQ(c.out, out.str()) << c.args.back();
    std::vector<std::string> lookups(cli.calls.begin() + 6, cli.calls.end());
    // The lookup is tried first even for the targeted space's own name, and also for an empty one,
    // which is recorded as "GetSpace " with its trailing blank.
    EXPECT_EQ(std::vector<std::string>{"GetSpace " + c.args.back()}, lookups) << c.args.back();
    if (c.status == 0) {
      ASSERT_EQ(1u, sender.requests.size()) << c.args.back();
      EXPECT_EQ("https://svc.test/v2/setting/space-guid", sender.requests[0].url);
    } else {
      EXPECT_TRUE(sender.requests.empty()) << c.args.back();
    }
  }
}

// A targeted space without a name gives an empty name no meaning.
TEST_F(SettingTest, AnEmptyNameIsNotTheTargetedSpace) {
  cli.space = host::Space{"space-guid", ""};
  cli.spaces = {};
  // Comparing the two names alone would find them equal here and send a request for the targeted
  // space.
  EXPECT_EQ(1, Run({"show", ""}));
  EXPECT_EQ(kFailed + "Error: Space  not found\n", out.str());
  EXPECT_TRUE(sender.requests.empty());
}

TEST_F(SettingTest, RoutingAndHelp) {
  // Command names are matched exactly, so "Create" is unknown. `--help` is a flag only after a
  // subcommand such as `update`; as the first word it is taken for a command and fails with status
  // 1. Words after the subcommand named to `help` are ignored.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
  } cases[] = {
      {{}, 0, kSettingHelpText},
      {{"help"}, 0, kSettingHelpText},
      {{"help", "create"}, 0,
       "Create new setting for service provider.\n\nUsage:\n   cf kx setting create [args]\n\n"
       "ARGUMENTS:\n   --file|-f       Specify service provider setting file('PATH/filename').\n"},
      {{"help", "update", "x"}, 0,
       "Update the existed setting for service provider. \n\nUsage:\n   cf kx setting update [args]\n\n"
       "ARGUMENTS:\n   --file|-f       Specify service provider setting file('PATH/filename').\n"},
      {{"help", "delete"}, 0,
       "Delete the setting for service provider.\n\nUsage:\n   cf kx setting delete [args]\n\n"
       "ARGUMENTS:\n   Id|Name       Specify the Id or Name of current space.\n"},
      {{"help", "list"}, 0,
       "List the settings for service provider.\n\nUsage:\n   cf kx setting list [options]\n"},
      {{"help", "show"}, 0,
       "Show the setting for service provider.\n\nUsage:\n   cf kx setting show [options] [args]\n\n"
       "ARGUMENTS:\n   Id|Name       Specify the Id or Name of current space.\n"},
      {{"help", "help"}, 1,
       kFailed + "Unexpected subcommand (help) for setting, try 'cf kx help setting' to see subcommands\n"},
      {{"Create"}, 1, kFailed + "Unexpected command (Create) for setting, try --help to see commands\n"},
      {{"--help"}, 1, kFailed + "Unexpected command (--help) for setting, try --help to see commands\n"},
  };
  for (const auto& c : cases) {
    out.str("");
    // Has no args.back() label as other tests do: the first case has no words, and back() on an
    // empty vector is undefined.
    EXPECT_EQ(c.status, Run(c.args));
    EXPECT_EQ(c.out, out.str());
    EXPECT_TRUE(sender.requests.empty());
  }
}

}  // namespace
