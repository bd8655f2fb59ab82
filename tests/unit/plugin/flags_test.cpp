#include "plugin/flags.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "plugin/quote.h"

namespace {

const char kUsage[] =
    "Usage of kx test cmd:\n"
    "  -f string\n"
    "    \tSpecify a file.\n"
    "  -file string\n"
    "    \tSpecify a file.\n"
    "  -l int\n"
    "    \tA level.\n"
    "  -level int\n"
    "    \tA level.\n";

struct Case {
  const char* label;
  std::vector<std::string> words;
  bool usage_error;       // Parse returned Error::Usage()
  std::string err;        // the whole standard error output
  std::string file;       // the text option afterwards
  int64_t level;          // the number option afterwards
  std::vector<std::string> rest;
};

class FlagSetTest : public ::testing::TestWithParam<Case> {};

TEST_P(FlagSetTest, ParsesAsTheUserSeesIt) {
  const Case& c = GetParam();
  std::ostringstream err;
  plugin::FlagSet flags("kx test cmd", err);
  std::string file = "stale";
  int64_t level = 99;
  // Defined long name first, as the subcommands do; the listing must still sort them.
  flags.StringVar(file, "file", "Specify a file.");
  flags.StringVar(file, "f", "Specify a file.");
  flags.IntVar(level, "level", "A level.");
  flags.IntVar(level, "l", "A level.");
  common::Status status = flags.Parse(c.words);
  EXPECT_EQ(c.usage_error, !status.ok());
  if (!status.ok()) {
    EXPECT_TRUE(status.error().usage);
    EXPECT_EQ("", status.error().text);
  }
  EXPECT_EQ(c.err, err.str());
  EXPECT_EQ(c.file, file);
  EXPECT_EQ(c.level, level);
  if (!c.usage_error) {
    EXPECT_EQ(c.rest, flags.Args());
  }
}

std::string Fails(const std::string& message) { return message + "\n" + kUsage; }

const std::vector<std::string> kNone;

INSTANTIATE_TEST_SUITE_P(
    Rules, FlagSetTest,
    ::testing::Values(
        Case{"nothing", {}, false, "", "", 0, kNone},
        Case{"short next word", {"-f", "a.json"}, false, "", "a.json", 0, kNone},
        Case{"long two dashes equals", {"--file=a.json"}, false, "", "a.json", 0, kNone},
        Case{"long one dash", {"-file", "a"}, false, "", "a", 0, kNone},
        Case{"short two dashes", {"--f", "a"}, false, "", "a", 0, kNone},
        Case{"last one wins", {"-f", "a", "--file", "b"}, false, "", "b", 0, kNone},
        Case{"equals empty", {"-f="}, false, "", "", 0, kNone},
        Case{"equals keeps later equals", {"-f=a=b"}, false, "", "a=b", 0, kNone},
        Case{"next word with dash is the value", {"-f", "-x"}, false, "", "-x", 0, kNone},
        Case{"next word double dash is the value", {"-f", "--", "x"}, false, "", "--", 0, {"x"}},
        Case{"stops at a bare word", {"foo", "-f", "x"}, false, "", "", 0, {"foo", "-f", "x"}},
        Case{"stops at single dash", {"-", "-f", "x"}, false, "", "", 0, {"-", "-f", "x"}},
        Case{"double dash consumed", {"--", "-f", "x"}, false, "", "", 0, {"-f", "x"}},
        Case{"rest after options", {"-f", "a", "b", "c"}, false, "", "a", 0, {"b", "c"}},
        Case{"int decimal", {"-l", "2"}, false, "", "", 2, kNone},
        Case{"int signed", {"--level=-12"}, false, "", "", -12, kNone},
        Case{"int plus", {"-l", "+7"}, false, "", "", 7, kNone},
        Case{"int hex", {"-l", "0x1F"}, false, "", "", 31, kNone},
        Case{"int octal", {"-l", "017"}, false, "", "", 15, kNone},
        Case{"int zero", {"-l", "0"}, false, "", "", 0, kNone},
        Case{"int max", {"-l", "9223372036854775807"}, false, "", "", INT64_MAX, kNone},
        Case{"int min", {"-l", "-9223372036854775808"}, false, "", "", INT64_MIN, kNone},
        Case{"int negative hex", {"-l", "-0x10"}, false, "", "", -16, kNone},
        Case{"help short", {"-h"}, true, std::string(kUsage), "", 0, kNone},
        Case{"help long two dashes", {"--help"}, true, std::string(kUsage), "", 0, kNone},
        Case{"help after a value", {"-f", "a", "-help"}, true, std::string(kUsage), "a", 0, kNone},
        Case{"help with equals", {"--h=1"}, true, std::string(kUsage), "", 0, kNone},
        Case{"undefined", {"-x"}, true, Fails("flag provided but not defined: -x"), "", 0, kNone},
        Case{"undefined with value", {"--nope=1"}, true,
             Fails("flag provided but not defined: -nope"), "", 0, kNone},
        Case{"bad syntax three dashes", {"---f"}, true, Fails("bad flag syntax: ---f"), "", 0, kNone},
        Case{"bad syntax equals first", {"-=a"}, true, Fails("bad flag syntax: -=a"), "", 0, kNone},
        Case{"bad syntax two dashes equals", {"--=a"}, true, Fails("bad flag syntax: --=a"), "", 0,
             kNone},
        Case{"needs argument", {"-f"}, true, Fails("flag needs an argument: -f"), "", 0, kNone},
        Case{"needs argument long", {"-f", "a", "--level"}, true,
             Fails("flag needs an argument: -level"), "a", 0, kNone},
        Case{"int syntax", {"-l", "two"}, true,
             Fails("invalid value \"two\" for flag -l: invalid syntax"), "", 0, kNone},
        Case{"int empty", {"-l="}, true, Fails("invalid value \"\" for flag -l: invalid syntax"),
             "", 0, kNone},
        Case{"int bad octal", {"-l", "08"}, true,
             Fails("invalid value \"08\" for flag -l: invalid syntax"), "", 0, kNone},
        Case{"int bare hex prefix", {"-l", "0x"}, true,
             Fails("invalid value \"0x\" for flag -l: invalid syntax"), "", 0, kNone},
        Case{"int float", {"-l", "1.5"}, true,
             Fails("invalid value \"1.5\" for flag -l: invalid syntax"), "", 0, kNone},
        Case{"int too big", {"-l", "9223372036854775808"}, true,
             Fails("invalid value \"9223372036854775808\" for flag -l: value out of range"), "", 0,
             kNone},
        Case{"int too small", {"-l", "-9223372036854775809"}, true,
             Fails("invalid value \"-9223372036854775809\" for flag -l: value out of range"), "",
             0, kNone},
        Case{"int far too big", {"-l", "0xFFFFFFFFFFFFFFFFF"}, true,
             Fails("invalid value \"0xFFFFFFFFFFFFFFFFF\" for flag -l: value out of range"), "", 0,
             kNone},
        Case{"int value with controls is escaped", {"-l", "1\x1b[31m\n\"\\"}, true,
             Fails("invalid value \"1\\x1b[31m\\n\\\"\\\\\" for flag -l: invalid syntax"), "", 0,
             kNone},
        Case{"error stops before later words", {"-x", "-f", "a"}, true,
             Fails("flag provided but not defined: -x"), "", 0, kNone}),
    [](const ::testing::TestParamInfo<Case>& param) {
      std::string name;
      for (char ch : std::string(param.param.label)) name += std::isalnum(ch) ? ch : '_';
      return name;
    });

// Given tells an option set to its default apart from one not given at all.
TEST(FlagSetGiven, NamesTheOptionsTheWordsAssigned) {
  struct GivenCase {
    std::vector<std::string> words;
    bool level, l, f;
  };
  const GivenCase cases[] = {
      {{}, false, false, false},
      {{"--level=0"}, true, false, false},
      {{"-l", "0"}, false, true, false},
      {{"-l", "1", "--level", "2"}, true, true, false},
      {{"1", "-l", "2"}, false, false, false},
      {{"--", "-l", "2"}, false, false, false},
      {{"-f", "-l"}, false, false, true},  // "-l" is the file's value
      {{"-l", "x"}, false, false, false},  // refused values assign nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    std::ostringstream err;
    plugin::FlagSet flags("x", err);
    std::string file;
    int64_t level = 0;
    flags.StringVar(file, "f", "a file");
    flags.IntVar(level, "level", "a level");
    flags.IntVar(level, "l", "a level");
    // Whether the words parse is the other tests' concern; here only what they assigned counts.
    static_cast<void>(flags.Parse(c.words));
    EXPECT_EQ(c.level, flags.Given("level"));
    EXPECT_EQ(c.l, flags.Given("l"));
    EXPECT_EQ(c.f, flags.Given("f"));
  }
}

TEST(FlagSetListing, WithoutOptionsPrintsTheHeadingOnly) {
  std::ostringstream err;
  plugin::FlagSet flags("kx loglevel show", err);
  EXPECT_FALSE(flags.Parse({"--help"}).ok());
  EXPECT_EQ("Usage of kx loglevel show:\n", err.str());
}

TEST(FlagSetListing, MultiLineHelpStaysIndented) {
  std::ostringstream err;
  plugin::FlagSet flags("x", err);
  std::string v;
  flags.StringVar(v, "a", "one\ntwo");
  EXPECT_FALSE(flags.Parse({"-h"}).ok());
  EXPECT_EQ("Usage of x:\n  -a string\n    \tone\n    \ttwo\n", err.str());
}

// A switch is on when named alone or "=true", never takes the next word, and refuses other
// values; the listing shows it without a type.
TEST(FlagSetSwitch, OnOffAndNeverTheNextWord) {
  struct SwitchCase {
    std::vector<std::string> words;
    bool ok;
    bool on;
    std::vector<std::string> rest;
    std::string err;
  } cases[] = {
      {{}, true, false, {}, ""},
      {{"--exit-code"}, true, true, {}, ""},
      {{"-exit-code", "a.yaml"}, true, true, {"a.yaml"}, ""},
      {{"--exit-code=true"}, true, true, {}, ""},
      {{"--exit-code=false", "x"}, true, false, {"x"}, ""},
      {{"--exit-code", "false"}, true, true, {"false"}, ""},
      {{"--exit-code=yes"}, false, false, {},
       "invalid boolean value \"yes\" for -exit-code: parse error\nUsage of kx profile diff:\n"
       "  -exit-code\n    \tEnd with status 1.\n"},
  };
  for (const SwitchCase& c : cases) {
    std::ostringstream err;
    plugin::FlagSet flags("kx profile diff", err);
    bool on = true;
    flags.BoolVar(on, "exit-code", "End with status 1.");
    EXPECT_EQ(c.ok, flags.Parse(c.words).ok()) << testing::PrintToString(c.words);
    EXPECT_EQ(c.on, on) << testing::PrintToString(c.words);
    if (c.ok) {
      EXPECT_EQ(c.rest, flags.Args()) << testing::PrintToString(c.words);
    }
    EXPECT_EQ(c.err, err.str());
  }
}

struct QuoteCase {
  std::string in, out;
};

TEST(Quote, EscapesWhatCouldDriveOrHideInTheTerminal) {
  const QuoteCase cases[] = {
      {"", "\"\""},
      {"plain text", "\"plain text\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"\a\b\f\n\r\t\v", "\"\\a\\b\\f\\n\\r\\t\\v\""},
      {std::string("\x00\x1b\x7f", 3), "\"\\x00\\x1b\\x7f\""},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
      {"\xC2\x85", "\"\\u0085\""},                     // C1 control
      {"\xC2\xA0", "\"\\u00a0\""},                     // no-break space
      {"\xE2\x80\xAE", "\"\\u202e\""},                 // right-to-left override
      {"\xEF\xBB\xBF", "\"\\ufeff\""},                 // zero-width no-break space
      {"\xF3\xA0\x80\x81", "\"\\U000e0001\""},         // language tag
      {"\xFF", "\"\\xff\""},                           // not UTF-8
      {"\xC0\xAF", "\"\\xc0\\xaf\""},                  // overlong encoding
      {"\xED\xA0\x80", "\"\\xed\\xa0\\x80\""},         // surrogate
      {"\xE2\x82", "\"\\xe2\\x82\""},                  // cut short
  };
  for (const auto& c : cases) EXPECT_EQ(c.out, plugin::Quote(c.in)) << c.in;
}

}  // namespace
