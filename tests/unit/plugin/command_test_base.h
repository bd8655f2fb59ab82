// A fixture for command-group tests: a command object with a complete login context, a fake
// service, string streams, and input files in a temporary directory removed after the test.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fakes.h"
#include "plugin/kx_cli.h"
#include "support/portable.h"

namespace kxtest {

// The four headers every request carries, for the login context below.
inline const std::vector<std::pair<std::string, std::string>> kSharedHeaders = {
    {"Connection", "Close"},
    {"Content-Type", "application/json"},
    {"X-Auth-Token", "bearer token-123"},
    {"X-Auth-Project-Id", "space-guid"},
};

class CommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cmd.cli = &cli;
    cmd.AuthURL = "https://kx.test";
    cmd.AccessToken = "bearer token-123";
    cmd.ProjectId = "space-guid";
    cmd.OrgId = "org-guid";
  }
  void TearDown() override {
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }

  // Calls a group handler with "kx", `group` and `words` as the argument list.
  common::Status Group(const std::string& group, const std::vector<std::string>& words,
                   common::Status (plugin::KestrixCmd::*handler)()) {
    cmd.args = {"kx", group};
    cmd.args.insert(cmd.args.end(), words.begin(), words.end());
    return (cmd.*handler)();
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

  std::ostringstream out, err;
  plugin::Console console{out, err, false};
  FakeCli cli;
  FakeSender sender;
  plugin::KestrixCmd cmd{console, sender};
  std::string dir;
};

}  // namespace kxtest
