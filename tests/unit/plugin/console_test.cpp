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

// The locale says how the terminal reads bytes; the console shows text accordingly.
TEST(Console, TerminalReadsAsTheLocaleSays) {
  struct Case {
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    bool utf8;
  };
  const Case cases[] = {
      {nullptr, nullptr, "en_US.UTF-8", true},
      {nullptr, nullptr, "de_DE.utf8", true},
      {nullptr, nullptr, "C.UTF-8", true},
      {nullptr, nullptr, "de_DE.UTF-8@euro", true},
      {nullptr, "fr_FR.UTF-8", "C", true},
      {"C", nullptr, "en_US.UTF-8", false},
      {"", nullptr, "en_US.UTF-8", true},
      {nullptr, nullptr, "en_US.ISO-8859-1", false},
      {nullptr, nullptr, "en_US", false},
      {nullptr, nullptr, "POSIX", false},
      {nullptr, nullptr, nullptr, false},
  };
  const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  for (const auto& c : cases) {
    const char* values[] = {c.lc_all, c.lc_ctype, c.lang};
    for (int i = 0; i < 3; ++i) {
      if (values[i] != nullptr && *values[i] != '\0') {
        kxtest::SetEnv(names[i], values[i]);
      } else {
        kxtest::UnsetEnv(names[i]);
      }
    }
    const auto reads = plugin::Console::TerminalReadsFromEnvironment();
#ifdef _WIN32
    EXPECT_EQ(reads, plugin::TerminalReads::Utf8);
#else
    EXPECT_EQ(reads, c.utf8 ? plugin::TerminalReads::Utf8 : plugin::TerminalReads::Bytes)
        << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_ctype ? c.lc_ctype : "-") << " " << (c.lang ? c.lang : "-");
#endif
  }
  for (const char* name : names) kxtest::UnsetEnv(name);
  std::ostringstream out, err;
  const plugin::Console bytes(out, err, false, true, plugin::TerminalReads::Bytes);
  EXPECT_EQ("\\u00db2J", bytes.Shown("\xC3\x9B" "2J"));
  const plugin::Console utf8(out, err, false, true, plugin::TerminalReads::Utf8);
  EXPECT_EQ("\xC3\x9B" "2J", utf8.Shown("\xC3\x9B" "2J"));
  const plugin::Console piped(out, err, false, false, plugin::TerminalReads::Bytes);
  EXPECT_EQ("\xC3\x9B" "2J", piped.Shown("\xC3\x9B" "2J"));
}

}  // namespace
