// The profile group: routing, help texts, the requests of create, delete, list and show, and
// the tables that list and show print, odd answers and time zones included.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "command_test_base.h"
#include "help_texts.h"
#include "support/portable.h"

namespace {

const std::string& kGroupUsage = kxtest::kProfileHelpText;

const char kMissingId[] = "CommandError: You must provide id or name of registered service.";

// Without entries the columns are as wide as their headings, and the closing border directly
// follows the one under the heading.
const char kEmptyList[] =
    "+----+------+--------------+--------------+------------+\n"
    "| Id | Name | Request_host | Upstream_url | Created_at |\n"
    "+----+------+--------------+--------------+------------+\n"
    "+----+------+--------------+--------------+------------+\n";

// With all values empty, the value column shrinks to the width of its heading, five characters.
// Absent members keep their row.
const char kEmptyShow[] =
    "+--------------+-------+\n"
    "| property     | value |\n"
    "+--------------+-------+\n"
    "| Id           |       |\n"
    "| Name         |       |\n"
    "| Request_host |       |\n"
    "| Upstream_url |       |\n"
    "| Created_at   |       |\n"
    "+--------------+-------+\n";

using kxtest::kSharedHeaders;

// Sets TZ for the life of the guard and puts the previous value back.
class ZoneGuard {
 public:
  // The old value is copied into a string before TZ is changed, because the pointer from getenv
  // may no longer be valid afterwards. tzset then makes the C library read the new zone.
  explicit ZoneGuard(const std::string& zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    kxtest::SetEnv("TZ", zone.c_str());
    tzset();
  }
  // Tells an unset TZ from an empty one: an empty value is a setting of its own and would not
  // bring back the system's default zone. The final tzset is needed here too, or later tests could
  // go on with the zone of this guard.
  ~ZoneGuard() {
    if (old_) {
      kxtest::SetEnv("TZ", old_->c_str());
    } else {
      kxtest::UnsetEnv("TZ");
    }
    tzset();
  }
  // A copy would put the old value back a second time, possibly in the middle of another guard's
  // life.
  ZoneGuard(const ZoneGuard&) = delete;
  ZoneGuard& operator=(const ZoneGuard&) = delete;

 private:
  // Holds no value when TZ was not set at all, which makes the destructor remove the variable.
  std::optional<std::string> old_;
};

// The show table of an answer that holds nothing but created_at, shown as `when`.
std::string CreatedAtOnly(const std::string& when) {
  // Five is the length of "value", the narrowest the column gets. A time such as "1970-01-01
  // 00:00:00 +0000 UTC" has 29 characters, which gives a border of 31 dashes.
  const size_t width = std::max<size_t>(5, when.size());
  const std::string border = "+--------------+" + std::string(width + 2, '-') + "+\n";
  // Names are padded to 13, the longest name (12) plus one space. A name longer than 13 would make
  // the unsigned subtraction wrap around.
  auto row = [&](const std::string& name, const std::string& value) {
    return "| " + name + std::string(13 - name.size(), ' ') + "| " + value +
           std::string(width - value.size() + 1, ' ') + "|\n";
  };
  return border + row("property", "value") + border + row("Id", "") + row("Name", "") +
         row("Request_host", "") + row("Upstream_url", "") + row("Created_at", when) + border;
}

// Within one test all calls share the same sender and output streams. Profile empties out before a
// run but leaves err and the recorded requests, so a test that counts requests after several runs
// has to clear them itself.
class ProfileTest : public kxtest::CommandTest {
 protected:
  common::Status Profile(const std::vector<std::string>& words) {
    // Makes out hold the text of the latest run only, so tests with loops can compare it as a
    // whole.
    out.str("");
    return Group("profile", words);
  }

  // Exactly one request went out: `method` of `url`, no body, the shared headers.
  void ExpectOneBodilessRequest(const std::string& method, const std::string& url) {
    // Guards the index below. A failed ASSERT leaves only this helper, so the calling test goes on
    // with its next check.
    ASSERT_EQ(1u, sender.requests.size());
    const plugin::HttpRequest& request = sender.requests[0];
    EXPECT_EQ(method, request.method);
    EXPECT_EQ(url, request.url);
    EXPECT_FALSE(request.body.has_value());
    EXPECT_EQ(kSharedHeaders, request.headers);
  }

  // Each command line fails with its text before anything is printed or sent.
  struct Refusal {
    std::vector<std::string> words;
    std::string error;
  };
  // The requests are checked once after the loop. As nothing clears them in between, a request
  // sent by any of the cases would still be there.
  void ExpectRefused(const std::vector<Refusal>& cases) {
    for (const auto& c : cases) {
      common::Status status = Profile(c.words);
      // Stops before error() is read from a status that has none. The remaining cases are then not
      // run.
      ASSERT_FALSE(status.ok()) << c.error;
      EXPECT_EQ(c.error, status.error().text);
      EXPECT_EQ("", out.str());
    }
    EXPECT_TRUE(sender.requests.empty());
  }

  // Runs a subcommand against one answer of the service.
  common::Status Answered(long status, const std::string& body, std::vector<std::string> words) {
    // The answer has to be queued before the run, because the subcommand makes its request during
    // it. A status other than 200 can be passed as well.
    sender.answers.push_back(plugin::HttpResponse{status, body});
    return Profile(std::move(words));
  }

  // What show prints for an answer whose created_at is the JSON number `number`.
  std::string ShowCreatedAt(const std::string& number) {
    // The text goes into the JSON as it is, without quotes. Callers can therefore pass other kinds
    // of values too, as CreationTimeThatIsNoNumberIsEmpty does with true, {} and quoted text.
    common::Status status = Answered(200, "{\"created_at\":" + number + "}", {"show", "x"});
    EXPECT_TRUE(status.ok()) << number;
    return out.str();
  }

};

// ---- routing and help ----

TEST_F(ProfileTest, GroupUsageWithoutSubcommand) {
  // No words at all and a bare "help" are the same request: both succeed and print the group's
  // text.
  for (const auto& words : std::vector<std::vector<std::string>>{{}, {"help"}}) {
    EXPECT_TRUE(Profile(words).ok());
    EXPECT_EQ(kGroupUsage, out.str());
  }
  EXPECT_TRUE(sender.requests.empty());
}

TEST_F(ProfileTest, SubcommandHelpTexts) {
  // The third word in the calls below checks that only the word right after help selects the text.
  struct Case {
    std::string word;
    std::string text;
  } cases[] = {
      {"validate",
       "Validate Service Profile Schema and generate json file.\n\nUsage:\n"
       "   cf kx profile validate <args>\n\nARGUMENTS:\n"
       "   --file|-f       Specify the service profile yaml file('PATH/filename').\n"},
      {"create",
       "Register upstream service.\n\nUsage:\n   cf kx profile create <args>\n\nARGUMENTS:\n"
       "   --file|-f       Specify the service profile json file('PATH/filename').\n"},
      {"delete",
       "Unregister upstream service.\n\nUsage:\n   cf kx profile delete [args]\n\nARGUMENTS:\n"
       "   Id|Name         Id or Name of registered upstream service.\n"},
      {"list", "List the registered upstream service.\n\nUsage:\n   cf kx profile list [args]\n"},
      {"show",
       "Show details of registered upstream service.\n\nUsage:\n"
       "   cf kx profile show [args]\n\nARGUMENTS:\n"
       "   Id|Name         Id or Name of registered upstream service.\n"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(Profile({"help", c.word, "ignored"}).ok()) << c.word;
    EXPECT_EQ(c.text, out.str()) << c.word;
  }
  EXPECT_TRUE(sender.requests.empty());
}

TEST_F(ProfileTest, UnknownWordsFail) {
  // Two texts are in play: one for an unknown command and one for an unknown topic after help. In
  // the second, "help" itself is no topic, and with "bogus show" the message names the first word
  // only. At this level -h is an ordinary unknown word, since options are read by the subcommands.
  ExpectRefused({
      {{"rename"}, "Unexpected command (rename) for profile, try --help to see commands"},
      {{"Create"}, "Unexpected command (Create) for profile, try --help to see commands"},
      {{"-h"}, "Unexpected command (-h) for profile, try --help to see commands"},
      {{""}, "Unexpected command () for profile, try --help to see commands"},
      {{"help", "help"},
       "Unexpected subcommand (help) for profile, try 'cf kx help profile' to see subcommands"},
      {{"help", "Show"},
       "Unexpected subcommand (Show) for profile, try 'cf kx help profile' to see subcommands"},
      {{"help", "bogus", "show"},
       "Unexpected subcommand (bogus) for profile, try 'cf kx help profile' to see subcommands"},
  });
}

TEST_F(ProfileTest, ValidateIsRoutedToTheProfileChecker) {
  // A name without an extension is refused for its form, so the test needs no file on disk. The
  // text of the error shows that the words reached the checker of validate.
  common::Status status = Profile({"validate", "-f", "noext"});
  ASSERT_FALSE(status.ok());
  EXPECT_EQ("Error: (noext) is not a valid file name.", status.error().text);
  EXPECT_TRUE(sender.requests.empty());
}

// ---- create ----

TEST_F(ProfileTest, CreateSendsTheFileAsItLies) {
  // YAML, not JSON: create does not look inside; the service decides.
  const std::string yaml = "service_name: orders\r\nrequest_host:\n  - a.kx.test\n\t# \xc3\xa9\n";
  const std::string path = File("profile_create.yaml", yaml);
  // Covers the short and the long spelling, and in the last line both at once: the later -f
  // replaces the "x" given first.
  const std::vector<std::vector<std::string>> spellings = {
      {"create", "-f", path}, {"create", "--file=" + path}, {"create", "-file", "x", "-f", path}};
  for (const auto& words : spellings) {
    // The sender keeps its requests between runs, so without this the count of one would fail from
    // the second spelling on.
    sender.requests.clear();
    ASSERT_TRUE(Profile(words).ok()) << words.back();
    ASSERT_EQ(1u, sender.requests.size());
    const plugin::HttpRequest& request = sender.requests[0];
    EXPECT_EQ("POST", request.method);
    EXPECT_EQ("https://kx.test/v2/access", request.url);
    ASSERT_TRUE(request.body.has_value());
    // The file holds a CR LF, a tab and a two-byte UTF-8 character. Translating line ends or
    // encoding the text again on the way would show up as a difference here.
    EXPECT_EQ(yaml, *request.body);
    EXPECT_EQ(kSharedHeaders, request.headers);
    EXPECT_EQ("Success\n", out.str());
  }
}

TEST_F(ProfileTest, CreateWithoutUsableFileSendsNothing) {
  // "-f=" gives an empty name and counts as no file. In "p.json -f p.json" the plain word ends the
  // options, so the -f after it is not read. A directory fails with the same text as a missing
  // file, and the path is repeated as typed.
  ExpectRefused({
      {{"create"}, "CommandError: You must provide service profile file."},
      {{"create", "-f="}, "CommandError: You must provide service profile file."},
      {{"create", "p.json", "-f", "p.json"}, "CommandError: You must provide service profile file."},
      {{"create", "-f", "no-such-profile.json"},
       "Parsing your profile file (no-such-profile.json) error"},
      {{"create", "--file=./nowhere/p.json"}, "Parsing your profile file (./nowhere/p.json) error"},
      {{"create", "-f", "."}, "Parsing your profile file (.) error"},
  });
}

TEST_F(ProfileTest, CreateOptionHelp) {
  common::Status status = Profile({"create", "--help"});
  // Help asked for through an option comes back as a failed status with the usage mark set, while
  // the text itself has already gone to err.
  ASSERT_FALSE(status.ok());
  EXPECT_TRUE(status.error().usage);
  EXPECT_EQ(
      "Usage of kx profile create:\n"
      "  -f string\n"
      "    \tSpecify the service profile file('PATH/filename').\n"
      "  -file string\n"
      "    \tSpecify the service profile file('PATH/filename').\n",
      err.str());
  EXPECT_TRUE(sender.requests.empty());
}

// ---- delete and show: the id or name ----

TEST_F(ProfileTest, DeleteSendsOneRequest) {
  // The first word is the id and the rest is ignored. Even "-f" at the end raises no option error,
  // unlike in create.
  ASSERT_TRUE(Profile({"delete", "5f2c", "ignored", "-f"}).ok());
  ExpectOneBodilessRequest("DELETE", "https://kx.test/v2/access/5f2c");
  EXPECT_EQ("Deleted successfully\n", out.str());
}

TEST_F(ProfileTest, MissingIdSendsNothing) {
  for (const char* sub : {"delete", "show"}) {
    // An empty id is treated like an absent one. Otherwise the address would end in /v2/access/
    // and name no entry.
    for (const auto& words : std::vector<std::vector<std::string>>{{sub}, {sub, ""}}) {
      common::Status status = Profile(words);
      ASSERT_FALSE(status.ok()) << sub;
      EXPECT_EQ(kMissingId, status.error().text);
      EXPECT_EQ("", out.str());
    }
  }
  EXPECT_TRUE(sender.requests.empty());
}

// ---- failures of the service ----

// ---- list ----

class ProfileUtcTest : public ProfileTest {
 protected:
  // As a member, the zone is set before the test body runs and put back after it. The expected
  // times in these tests end in "+0000 UTC" and would otherwise depend on the machine's zone.
  ZoneGuard zone{"UTC0"};
};

TEST_F(ProfileUtcTest, ListPrintsOneRowPerEntryInOrder) {
  // The second entry lists its members in another order, and "extra" and "total" are unknown:
  // columns are filled by name and the rest is dropped. The time counts milliseconds:
  // 1500000000123 becomes second 1500000000, which is 2017-07-14 02:40:00, and a count of 0 is a
  // real date, not an empty cell.
  const std::string body =
      "{\"data\":["
      "{\"id\":\"5f2c\",\"name\":\"orders\",\"request_host\":\"orders.kx.test\","
      "\"upstream_url\":\"https://10.0.0.7:8443/api\",\"created_at\":1500000000123,\"extra\":1},"
      "{\"upstream_url\":\"http://users.internal\",\"created_at\":0,\"id\":\"9ab0\","
      "\"request_host\":\"users.kx.test\",\"name\":\"users\"}"
      "],\"total\":2}";
  // list takes no arguments, and words after it, even one like "-x", change nothing.
  ASSERT_TRUE(Answered(200, body, {"list", "-x", "ignored"}).ok());
  ExpectOneBodilessRequest("GET", "https://kx.test/v2/access");
  EXPECT_EQ(
      "+------+--------+----------------+---------------------------+-------------------------------+\n"
      "| Id   | Name   | Request_host   | Upstream_url              | Created_at                    |\n"
      "+------+--------+----------------+---------------------------+-------------------------------+\n"
      "| 5f2c | orders | orders.kx.test | https://10.0.0.7:8443/api | 2017-07-14 02:40:00 +0000 UTC |\n"
      "| 9ab0 | users  | users.kx.test  | http://users.internal     | 1970-01-01 00:00:00 +0000 UTC |\n"
      "+------+--------+----------------+---------------------------+-------------------------------+\n",
      out.str());
}

TEST_F(ProfileUtcTest, ListWithoutEntriesPrintsAnEmptyTable) {
  // A missing, null or wrongly typed "data" counts as no entries and still succeeds, and so does a
  // blank answer. Member names are matched with their case, so "Data" is not found.
  const std::vector<std::string> bodies = {
      "{\"data\":[]}", "{}", "{\"data\":null}", "{\"data\":{\"id\":\"x\"}}", "{\"data\":\"x\"}",
      "{\"Data\":[{\"id\":\"x\"}]}", "", " \n"};
  for (const auto& body : bodies) {
    ASSERT_TRUE(Answered(200, body, {"list"}).ok()) << body;
    EXPECT_EQ(kEmptyList, out.str()) << body;
  }
}

// list and show read a JSON object: any other 200 answer but a blank one is a failure.
TEST_F(ProfileUtcTest, ListAndShowFailOnAnAnswerThatIsNoJsonObject) {
  // Two failures are told apart: text that does not parse, and valid JSON whose top level is an
  // array, a string or null. Both messages quote the answer with its inner quotes escaped, so the
  // answer "text" appears as "\"text\"".
  const std::string not_json = "Failed: the service's answer is not JSON: ";
  const std::string not_object = "Failed: the service's answer is not a JSON object: ";
  struct Case {
    std::string body;
    std::string error;
  } cases[] = {
      {"<html>oops</html>", not_json + "\"<html>oops</html>\""},
      {"{\"data\":[{\"id\":\"x\"}", not_json + "\"{\\\"data\\\":[{\\\"id\\\":\\\"x\\\"}\""},
      {"[{\"data\":[]}]", not_object + "\"[{\\\"data\\\":[]}]\""},
      {"\"text\"", not_object + "\"\\\"text\\\"\""},
      {"null", not_object + "\"null\""},
  };
  for (const auto& c : cases) {
    // Both subcommands get every body, because they must refuse such answers with the same words.
    for (const std::vector<std::string>& words : {std::vector<std::string>{"list"},
                                                  std::vector<std::string>{"show", "x"}}) {
      SCOPED_TRACE(c.body + " " + words[0]);
      out.str("");
      common::Status status = Answered(200, c.body, words);
      ASSERT_FALSE(status.ok());
      EXPECT_EQ(c.error, status.error().text);
      EXPECT_EQ("", out.str());
    }
  }
}

// Entries that are not objects still get their row, all empty; members of other kinds show
// by the table's cell rules; a created_at that is no number shows nothing.
TEST_F(ProfileUtcTest, ListOfOddEntries) {
  KX_SKIP_ON_WINDOWS("the C runtime has no local time before 1970 (localtime_s refuses negative times), so kx shows no time there");
  // The first five entries, the empty object among them, give blank rows. In the sixth, numbers
  // and booleans print as text, an object as map[a:1] and an array as [u <nil>]. A null inside an
  // array is thus visible, while a null member leaves its cell blank. The quoted created_at shows
  // nothing although it holds digits, and -1000 is one second before 1970.
  const std::string body =
      "{\"data\":[5,\"text\",null,[1,2],{},"
      "{\"id\":42,\"name\":true,\"request_host\":{\"a\":1},\"upstream_url\":[\"u\",null],"
      "\"created_at\":\"1500000000000\"},"
      "{\"id\":null,\"name\":\"n\",\"created_at\":true},"
      "{\"id\":\"last\",\"created_at\":-1000}]}";
  ASSERT_TRUE(Answered(200, body, {"list"}).ok());
  EXPECT_EQ(
      "+------+------+--------------+--------------+-------------------------------+\n"
      "| Id   | Name | Request_host | Upstream_url | Created_at                    |\n"
      "+------+------+--------------+--------------+-------------------------------+\n"
      "|      |      |              |              |                               |\n"
      "|      |      |              |              |                               |\n"
      "|      |      |              |              |                               |\n"
      "|      |      |              |              |                               |\n"
      "|      |      |              |              |                               |\n"
      "| 42   | true | map[a:1]     | [u <nil>]    |                               |\n"
      "|      | n    |              |              |                               |\n"
      "| last |      |              |              | 1969-12-31 23:59:59 +0000 UTC |\n"
      "+------+------+--------------+--------------+-------------------------------+\n",
      out.str());
}

// ---- show ----

TEST_F(ProfileUtcTest, ShowPrintsFiveRows) {
  // The fraction in created_at is dropped along with the milliseconds, and "owner" gets no row, as
  // show prints a fixed set of five.
  const std::string body =
      "{\"id\":\"5f2c\",\"name\":\"orders\",\"request_host\":\"orders.kx.test\","
      "\"upstream_url\":\"https://10.0.0.7:8443/api\",\"created_at\":1500000000123.9,"
      "\"owner\":\"someone\"}";
  ASSERT_TRUE(Answered(200, body, {"show", "orders"}).ok());
  // The word from the command line becomes the last part of the path, whether it is an id or a
  // name.
  ExpectOneBodilessRequest("GET", "https://kx.test/v2/access/orders");
  EXPECT_EQ(
      "+--------------+-------------------------------+\n"
      "| property     | value                         |\n"
      "+--------------+-------------------------------+\n"
      "| Id           | 5f2c                          |\n"
      "| Name         | orders                        |\n"
      "| Request_host | orders.kx.test                |\n"
      "| Upstream_url | https://10.0.0.7:8443/api     |\n"
      "| Created_at   | 2017-07-14 02:40:00 +0000 UTC |\n"
      "+--------------+-------------------------------+\n",
      out.str());
}

TEST_F(ProfileUtcTest, ShowOfOddAnswers) {
  // A blank answer and one with null members print the same empty table. In the third case the
  // missing name leaves a blank cell and the 0 gives a date. In the last, false is printed as a
  // word, unlike null, the quoted "0" is no time, and the column narrows to 12, the length of
  // map[u:<nil>].
  struct Case {
    std::string body;
    std::string printed;
  } cases[] = {
      {"", kEmptyShow},
      {"{\"id\":null,\"name\":null,\"created_at\":null}", kEmptyShow},
      {"{\"id\":\"7\",\"request_host\":\"h\",\"upstream_url\":\"u\",\"created_at\":0}",
       "+--------------+-------------------------------+\n"
       "| property     | value                         |\n"
       "+--------------+-------------------------------+\n"
       "| Id           | 7                             |\n"
       "| Name         |                               |\n"
       "| Request_host | h                             |\n"
       "| Upstream_url | u                             |\n"
       "| Created_at   | 1970-01-01 00:00:00 +0000 UTC |\n"
       "+--------------+-------------------------------+\n"},
      {"{\"id\":7,\"name\":false,\"request_host\":[\"a\",\"b\"],\"upstream_url\":{\"u\":null},"
       "\"created_at\":\"0\"}",
       "+--------------+--------------+\n"
       "| property     | value        |\n"
       "+--------------+--------------+\n"
       "| Id           | 7            |\n"
       "| Name         | false        |\n"
       "| Request_host | [a b]        |\n"
       "| Upstream_url | map[u:<nil>] |\n"
       "| Created_at   |              |\n"
       "+--------------+--------------+\n"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(Answered(200, c.body, {"show", "x"}).ok()) << c.body;
    EXPECT_EQ(c.printed, out.str()) << c.body;
  }
}

// ---- creation time ----

TEST_F(ProfileUtcTest, FirstSecondOf1970FromMinus999To999) {
  KX_SKIP_ON_WINDOWS("the C runtime has no local time before 1970 (localtime_s refuses negative times), so kx shows no time there");
  const std::string first = CreatedAtOnly("1970-01-01 00:00:00 +0000 UTC");
  // Milliseconds are divided toward zero, so the whole range from -999 to 999 falls into second 0.
  // Rounding down instead would move -999 to 23:59:59 of the day before.
  for (int ms = -999; ms <= 999; ++ms) {
    // An ASSERT here ends the loop at the first wrong value instead of reporting up to 1999
    // failures.
    ASSERT_EQ(first, ShowCreatedAt(std::to_string(ms))) << ms;
  }
  // The fraction is dropped first and the division follows: -999.999 becomes -999 and then second
  // 0. Negative zero and a tiny value such as 1e-300 also count as 0.
  for (const char* fraction : {"999.999", "-999.999", "0.5", "-0.0", "1e-300"}) {
    EXPECT_EQ(first, ShowCreatedAt(fraction)) << fraction;
  }
  EXPECT_EQ(CreatedAtOnly("1970-01-01 00:00:01 +0000 UTC"), ShowCreatedAt("1000"));
  EXPECT_EQ(CreatedAtOnly("1969-12-31 23:59:59 +0000 UTC"), ShowCreatedAt("-1000"));
  // -1999.9 becomes -1999 and then -1 second, not -2, by the same cut toward zero.
  EXPECT_EQ(CreatedAtOnly("1969-12-31 23:59:59 +0000 UTC"), ShowCreatedAt("-1999.9"));
}

// In a POSIX zone the sign counts westward, so CET-1 is one hour east of UTC and prints +0100. The
// rule M3.5.0,M10.5.0/3 sets summer time from the last Sunday of March to the last Sunday of
// October: the July time 02:40 UTC shows as 04:40 CEST and the January time 13:20 UTC as 14:20
// CET. NST3:30 lies west, which moves second 0 back to 20:30 on the previous day.
TEST_F(ProfileTest, CreationTimeFollowsTheLocalZone) {
  KX_SKIP_ON_WINDOWS("the C runtime reads TZ only as NAME, offset, NAME, without POSIX rules (M dates, <+0530> names)");
  struct Case {
    std::string zone;
    std::string number;
    std::string shown;
  } cases[] = {
      {"CET-1", "0", "1970-01-01 01:00:00 +0100 CET"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", "1500000000123", "2017-07-14 04:40:00 +0200 CEST"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", "1484400000000", "2017-01-14 14:20:00 +0100 CET"},
      {"NST3:30", "0", "1969-12-31 20:30:00 -0330 NST"},
      // Zones without an abbreviation of letters: the offset stands a second time.
      {"<+0530>-5:30", "0", "1970-01-01 05:30:00 +0530 +0530"},
      {"<-03>3", "1500000000123", "2017-07-13 23:40:00 -0300 -0300"},
      {"<+14>-14", "0", "1970-01-01 14:00:00 +1400 +1400"},
      {"<>-5:30", "0", "1970-01-01 00:00:00 +0000 +0000"},  // refused by the C library: UTC, no name
  };
  for (const auto& c : cases) {
    // The guard needs a name: an unnamed temporary would end with this statement and restore the
    // old zone before the next line. It ends with each pass, so every case starts from the
    // original TZ.
    ZoneGuard zone(c.zone);
    EXPECT_EQ(CreatedAtOnly(c.shown), ShowCreatedAt(c.number)) << c.zone;
  }
}

TEST_F(ProfileUtcTest, CreationTimeAtTheEdgesOfTheCalendar) {
  KX_SKIP_ON_WINDOWS("the C runtime has no local time before 1970 (localtime_s refuses negative times), so kx shows no time there");
  // Years are padded to four digits, as in 0999 and 0000, but grow beyond them for 10000 and take
  // a bare minus sign below zero. At the 64-bit limits, 9223372036854774784 is the largest double
  // below 2^63 and is still shown, while 2^63 itself is not. On the negative side -2^63 fits
  // exactly and the next lower double does not. The range has to be tested before the conversion,
  // since converting a double that does not fit is undefined in C++.
  struct Case {
    std::string number;
    std::string shown;
  } cases[] = {
      {"-30610224001000", "0999-12-31 23:59:59 +0000 UTC"},
      {"-62167219200000", "0000-01-01 00:00:00 +0000 UTC"},
      {"-62167219201000", "-1-12-31 23:59:59 +0000 UTC"},
      {"253402300799999", "9999-12-31 23:59:59 +0000 UTC"},
      {"253402300800000", "10000-01-01 00:00:00 +0000 UTC"},
      // The largest counts that fit 64 bits.
      {"9223372036854774784.0", "292278994-08-17 07:12:54 +0000 UTC"},
      {"-9223372036854775808.0", "-292275055-05-16 16:47:05 +0000 UTC"},
      // Beyond 64 bits there is no date to show.
      {"9223372036854775808.0", ""},
      {"-9223372036854777856.0", ""},
      {"1e300", ""},
      {"-1e300", ""},
      {"1e400", ""},  // beyond a double: either no number or no date, never a crash
      {"-1e400", ""},
  };
  for (const auto& c : cases) {
    // An empty expected text means the row stays with a blank value. The command still succeeds,
    // as ShowCreatedAt checks.
    EXPECT_EQ(CreatedAtOnly(c.shown), ShowCreatedAt(c.number)) << c.number;
  }
}

TEST_F(ProfileUtcTest, CreationTimeThatIsNoNumberIsEmpty) {
  // A quoted number is not read as a number, and the array [0] is not unwrapped. These values
  // leave the cell blank rather than using the text form that the other columns give them.
  for (const char* value : {"\"1500000000000\"", "true", "null", "{}", "[0]", "\"\""}) {
    EXPECT_EQ(CreatedAtOnly(""), ShowCreatedAt(value)) << value;
  }
  // An empty string for the id prints exactly like an absent one.
  ASSERT_TRUE(Answered(200, "{\"id\":\"\"}", {"show", "x"}).ok());
  EXPECT_EQ(kEmptyShow, out.str());
}

}  // namespace
