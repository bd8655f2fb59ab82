#include "plugin/console.h"
#include "platform/terminal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include "support/portable.h"

namespace {

TEST(Console, ColoursOnlyWhenAsked) {
  std::ostringstream out, err;
  plugin::Console colored(out, err, true);
  EXPECT_EQ("\x1b[31;1mFAILED\x1b[0m", colored.Failure("FAILED"));
  EXPECT_EQ("\x1b[32;1mSuccess\x1b[0m", colored.Success("Success"));
  EXPECT_EQ("\x1b[35;1mBye\x1b[0m", colored.Warning("Bye"));
  plugin::Console plain(out, err, false);
  EXPECT_EQ("FAILED", plain.Failure("FAILED"));
  EXPECT_EQ("Success", plain.Success("Success"));
  EXPECT_EQ("Bye", plain.Warning("Bye"));
}

TEST(Console, NoColourWhenStdoutIsNotATerminal) {
  // Under the test runner stdout is a pipe or a file; CF_COLOR=true must not force colour.
  if (platform::IsTerminal(1)) GTEST_SKIP() << "stdout is a terminal here";
  for (const char* value : {"true", "false", "", "yes"}) {
    kxtest::SetEnv("CF_COLOR", value);
    EXPECT_FALSE(plugin::Console::ColorFromEnvironment()) << value;
  }
  kxtest::UnsetEnv("CF_COLOR");
  EXPECT_FALSE(plugin::Console::ColorFromEnvironment());
}

}  // namespace
