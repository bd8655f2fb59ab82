// A test's own working directory on POSIX systems: a fresh temporary directory made current
// with a known umask, and everything in it removed afterwards. For tests of file modes and
// links, which only POSIX systems have.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "support/portable.h"

namespace kxtest {

class WorkDirTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir("kx-work");
    ASSERT_FALSE(dir_.empty());
    std::error_code ec;
    old_cwd_ = std::filesystem::current_path(ec).string();
    ASSERT_FALSE(ec) << ec.message();
    ASSERT_EQ(0, ::chdir(dir_.c_str()));
    old_mask_ = ::umask(022);
  }
  void TearDown() override {
    ::umask(old_mask_);
    EXPECT_EQ(0, ::chdir(old_cwd_.c_str()));
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    EXPECT_FALSE(ec) << ec.message();
  }

  std::string dir_;

 private:
  std::string old_cwd_;
  mode_t old_mask_ = 022;
};

}  // namespace kxtest
