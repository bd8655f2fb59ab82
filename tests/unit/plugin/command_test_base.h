// The one fixture of the command tests: a command object with a fake host (a complete login
// context unless a test changes it), a fake service, string streams, the texts every command
// shares, and input files in a temporary directory removed after the test.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fakes.h"
#include "plugin/kx_cli.h"
#include "plugin/routes.h"
#include "support/portable.h"

namespace kxtest {

using Headers = std::vector<std::pair<std::string, std::string>>;

// The four headers every request carries, for the login context the fake host gives.
inline const Headers kSharedHeaders = {
    {"Connection", "Close"},
    {"Content-Type", "application/json"},
    {"X-Auth-Token", "bearer token-123"},
    {"X-Auth-Project-Id", "space-guid"},
};

// The first line of a failure, plain and in colour, and the success word in colour.
inline const std::string kFailed = "FAILED\n";
inline const std::string kFailedInColour = "\x1b[31;1mFAILED\x1b[0m\n";
inline const std::string kSuccessInColour = "\x1b[32;1mSuccess\x1b[0m\n";

// The router of the group that args[1] names, called as Run calls it after the login.
inline common::Status RouteToGroup(const plugin::KestrixCmd& cmd, const std::vector<std::string>& args) {
  const plugin::Group* group = plugin::FindGroup(plugin::kGroups, args.at(1));
  if (group == nullptr) return common::Error{"no group " + args[1]};
  return group->command(plugin::Call(cmd, args));
}

// One command object with a fake host and a fake service; what it prints lands in out and err.
// `color` and `terminal` are the console's: status words in colour, outside text escaped.
struct CommandSession {
  explicit CommandSession(bool color = false, bool terminal = false)
      : console(out, err, color, terminal) {}

  // A whole run as the host starts it, login first: `args` begin with "kx".
  int Run(const std::vector<std::string>& args) { return cmd.Run(cli, args); }
  // A whole run of "kx GROUP WORDS...".
  int RunGroup(const std::string& group, const std::vector<std::string>& words) {
    std::vector<std::string> args = {"kx", group};
    args.insert(args.end(), words.begin(), words.end());
    return Run(args);
  }

  std::ostringstream out, err;
  plugin::Console console;
  FakeCli cli;
  FakeSender sender;
  plugin::KestrixCmd cmd{console, sender};
};

// The session as a test fixture, with input files in a temporary directory removed after the
// test.
class CommandTest : public ::testing::Test, protected CommandSession {
 protected:
  explicit CommandTest(bool color = false) : CommandSession(color) {}
  using CommandSession::Run;  // not the Run of ::testing::Test
  void TearDown() override {
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }

  // Fills the login context as a run does, from the fake host, with "https://kx.test" as the
  // service URL; what the run printed is dropped.
  void Login() {
    const char* old = std::getenv("KX_SERVICE_URL");
    const std::string kept = old == nullptr ? "" : old;
    kxtest::SetEnv("KX_SERVICE_URL", "https://kx.test");
    EXPECT_EQ(0, cmd.Run(cli, {"kx"}));
    if (old == nullptr) {
      kxtest::UnsetEnv("KX_SERVICE_URL");
    } else {
      kxtest::SetEnv("KX_SERVICE_URL", kept.c_str());
    }
    out.str("");
  }

  // Logs in and calls the router of `group` with "kx", `group` and `words` as the argument
  // list; the status comes back unprinted.
  common::Status Group(const std::string& group, const std::vector<std::string>& words) {
    Login();
    std::vector<std::string> args = {"kx", group};
    args.insert(args.end(), words.begin(), words.end());
    return RouteToGroup(cmd, args);
  }

  // A file in this test's own temporary directory, made on first use.
  std::string File(const std::string& name, const std::string& bytes) {
    if (dir.empty()) {
      dir = kxtest::MakeTempDir("kx-command");
    }
    const std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  std::string dir;
};

}  // namespace kxtest
