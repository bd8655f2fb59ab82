#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "fakes.h"
#include "help_texts.h"
#include "plugin/kx_cli.h"
#include "support/portable.h"

namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

const Headers kShared = {{"Connection", "Close"},
                         {"Content-Type", "application/json"},
                         {"X-Auth-Token", "bearer token-123"},
                         {"X-Auth-Project-Id", "space-guid"}};
const std::string kSuccess = "\x1b[32;1mSuccess\x1b[0m\n";
const std::string kFailed = "\x1b[31;1mFAILED\x1b[0m\n";
using kxtest::kSettingHelpText;
const char kListing[] =
    "  -f string\n    \tSpecify service provider settings file('PATH/filename').\n"
    "  -file string\n    \tSpecify service provider settings file('PATH/filename').\n";

class SettingTest : public ::testing::Test {
 protected:
  SettingTest() : console_(out_, err_, true), cmd_(console_, sender_) {
    kxtest::SetEnv("KX_SERVICE_URL", "https://svc.test");
    dir_ = kxtest::MakeTempDir("kx-setting");
  }
  ~SettingTest() override {
    kxtest::UnsetEnv("KX_SERVICE_URL");
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  int Run(std::vector<std::string> args) {
    args.insert(args.begin(), {"kx", "setting"});
    return cmd_.Run(cli_, args);
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
    return dir_ + "/" + name;
  }
  void ExpectOneRequest(const std::string& method, const std::string& url,
                        const std::optional<std::string>& body) {
    ASSERT_EQ(1u, sender_.requests.size());
    EXPECT_EQ(method, sender_.requests[0].method);
    EXPECT_EQ(url, sender_.requests[0].url);
    EXPECT_EQ(body, sender_.requests[0].body);
    EXPECT_EQ(kShared, sender_.requests[0].headers);
  }

  std::ostringstream out_, err_;
  plugin::Console console_;
  kxtest::FakeCli cli_;
  kxtest::FakeSender sender_;
  plugin::KestrixCmd cmd_;
  std::string dir_;
};

TEST_F(SettingTest, CreateAndUpdateSendTheFileUnchanged) {
  const std::string bytes("not json at all \0\xff\n", 19);
  const std::string path = Write("s.json", bytes);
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
    sender_.requests.clear();
    out_.str("");
    EXPECT_EQ(0, Run(c.args));
    EXPECT_EQ(kSuccess, out_.str());
    ExpectOneRequest(c.method, "https://svc.test/v2/setting", bytes);
  }
  std::string empty = Write("empty.json", "");
  sender_.requests.clear();
  EXPECT_EQ(0, Run({"create", "-f", empty}));
  ExpectOneRequest("POST", "https://svc.test/v2/setting", std::string());
}

TEST_F(SettingTest, CreateFailuresBeforeAnyRequest) {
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
  for (const auto& c : cases) {
    out_.str("");
    err_.str("");
    EXPECT_EQ(c.status, Run(c.args)) << c.args.back();
    EXPECT_EQ(c.out, out_.str()) << c.args.back();
    EXPECT_EQ(c.err, err_.str()) << c.args.back();
    EXPECT_TRUE(sender_.requests.empty());
  }
}

TEST_F(SettingTest, AnswersOtherThan200Fail) {
  const std::string path = Write("s.json", "{}");
  struct Case {
    common::Result<plugin::HttpResponse> answer;
    std::string out;
  } cases[] = {
      {plugin::HttpResponse{201, "created"}, kFailed + "Failed: created\n"},
      {plugin::HttpResponse{500, ""}, kFailed + "Failed: \n"},
      {plugin::HttpResponse{302, "moved"}, kFailed + "Failed: moved\n"},
      {common::Error{"Could not connect to server"}, kFailed + "Could not connect to server\n"},
  };
  for (const auto& c : cases) {
    for (const char* sub : {"create", "update", "delete", "show", "list"}) {
      out_.str("");
      sender_.answers.push_back(c.answer);
      std::vector<std::string> args = {sub};
      if (args[0] == "create" || args[0] == "update") args.insert(args.end(), {"-f", path});
      if (args[0] == "delete" || args[0] == "show") args.push_back("space-guid");
      EXPECT_EQ(1, Run(args)) << sub;
      EXPECT_EQ(c.out, out_.str()) << sub;
    }
  }
}

TEST_F(SettingTest, DeleteShowAndListRequests) {
  sender_.answers.push_back(plugin::HttpResponse{200, "{\"ignored\":1}"});
  EXPECT_EQ(0, Run({"delete", "space-guid", "extra"}));
  EXPECT_EQ("\x1b[32;1mDeleted successfully\x1b[0m\n", out_.str());
  ExpectOneRequest("DELETE", "https://svc.test/v2/setting/space-guid", std::nullopt);
  EXPECT_EQ(6u, cli_.calls.size());  // the login calls only: the GUID needs no lookup

  sender_.requests.clear();
  out_.str("");
  sender_.answers.push_back(plugin::HttpResponse{200, "{\"a\":[1,{}]}\n"});
  EXPECT_EQ(0, Run({"show", "space-guid"}));
  EXPECT_EQ("{\n  \"a\": [\n    1,\n    {}\n  ]\n}\n\n", out_.str());
  ExpectOneRequest("GET", "https://svc.test/v2/setting/space-guid", std::nullopt);

  sender_.requests.clear();
  out_.str("");
  sender_.answers.push_back(plugin::HttpResponse{200, "[]"});
  EXPECT_EQ(0, Run({"list", "-x", "whatever"}));
  EXPECT_EQ("[]\n", out_.str());
  ExpectOneRequest("GET", "https://svc.test/v2/setting", std::nullopt);

  for (const char* body : {"", " \r\n\t"}) {  // blank: nothing to show
    sender_.requests.clear();
    out_.str("");
    sender_.answers.push_back(plugin::HttpResponse{200, body});
    EXPECT_EQ(0, Run({"list"}));
    EXPECT_EQ("\n", out_.str());
  }
}

// A 200 answer that is not JSON, such as a proxy's login page, is no setting to show.
TEST_F(SettingTest, ShowAndListFailOnAnAnswerThatIsNotJson) {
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
    sender_.requests.clear();
    out_.str("");
    sender_.answers.push_back(plugin::HttpResponse{200, c.body});
    EXPECT_EQ(1, Run(c.args));
    EXPECT_EQ(c.out, out_.str());
    EXPECT_EQ(1u, sender_.requests.size());
  }
}

TEST_F(SettingTest, SpaceArgument) {
  cli_.spaces = {{"space-guid", "dev"}, {"other-guid", "prod"}, {"space-guid", "-f"}};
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
    out_.str("");
    cli_.calls.clear();
    sender_.requests.clear();
    EXPECT_EQ(c.status, Run(c.args)) << c.args.back();
    EXPECT_EQ(c.out, out_.str()) << c.args.back();
    std::vector<std::string> lookups(cli_.calls.begin() + 6, cli_.calls.end());
    EXPECT_EQ(c.lookups, lookups) << c.args.back();
    EXPECT_EQ(c.sent, !sender_.requests.empty()) << c.args.back();
    if (c.sent) {
      EXPECT_EQ("https://svc.test/v2/setting/space-guid", sender_.requests[0].url);
    }
  }
}

TEST_F(SettingTest, TheSpaceGuidIsOnePathSegment) {
  cli_.space = host::Space{"a/../b?c=1#d e", "odd"};
  EXPECT_EQ(0, Run({"delete", "a/../b?c=1#d e"}));
  ASSERT_EQ(1u, sender_.requests.size());
  EXPECT_EQ("https://svc.test/v2/setting/a%2F..%2Fb%3Fc%3D1%23d%20e", sender_.requests[0].url);
}

TEST_F(SettingTest, RoutingAndHelp) {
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
    out_.str("");
    EXPECT_EQ(c.status, Run(c.args));
    EXPECT_EQ(c.out, out_.str());
    EXPECT_TRUE(sender_.requests.empty());
  }
}

}  // namespace
