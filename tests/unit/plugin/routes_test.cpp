// The group tables as a whole: every word a listing names has a row, and the rules every
// request shares (the four headers, only 200 is a success, a client error passes unchanged,
// a named item is one path segment) hold for every row that sends one.
#include "plugin/routes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "command_test_base.h"
#include "plugin/consts.h"

namespace {

using kxtest::Headers;
using kxtest::kSharedHeaders;

// Where the last path segment of a row's URL comes from.
enum class Item {
  kNone,
  kWord,   // the word after the subcommand word
  kSpace,  // the targeted space's GUID (typed as the word, where the row takes one)
};

// How each row that sends a request is used: its words ("FILE" stands for a readable file,
// "ITEM" for the item), its method and the URL path after the service URL.
struct RowUse {
  std::string_view group, word;
  std::vector<std::string> words;
  Item item;
  std::string method, path;
};

const std::vector<RowUse>& Uses() {
  static const std::vector<RowUse> uses = {
      {"setting", "create", {"-f", "FILE"}, Item::kNone, "POST", "/v2/setting"},
      {"setting", "update", {"--file", "FILE"}, Item::kNone, "PUT", "/v2/setting"},
      {"setting", "delete", {"ITEM"}, Item::kSpace, "DELETE", "/v2/setting/"},
      {"setting", "show", {"ITEM"}, Item::kSpace, "GET", "/v2/setting/"},
      {"setting", "list", {}, Item::kNone, "GET", "/v2/setting"},
      {"profile", "create", {"-f", "FILE"}, Item::kNone, "POST", "/v2/access"},
      {"profile", "delete", {"ITEM"}, Item::kWord, "DELETE", "/v2/access/"},
      {"profile", "list", {}, Item::kNone, "GET", "/v2/access"},
      {"profile", "show", {"ITEM"}, Item::kWord, "GET", "/v2/access/"},
      {"loglevel", "set", {"-l", "1"}, Item::kSpace, "POST", "/v2/admin/loglevel/"},
      {"loglevel", "show", {}, Item::kSpace, "GET", "/v2/admin/loglevel/"},
      {"trail", "send", {"-f", "FILE"}, Item::kNone, "POST", "/v2/trail"},
  };
  return uses;
}

// Rows that never reach the service.
const std::vector<std::pair<std::string_view, std::string_view>> kLocalRows = {
    {"setting", "help"}, {"profile", "help"}, {"profile", "validate"}, {"profile", "check"},
    {"profile", "schema"}, {"loglevel", "help"}, {"trail", "help"}};

// Rows whose answers mean something else: profile diff takes a 404 for "not registered" and
// reads a profile first (its request, headers and answers: tests/e2e/profile_tools_test.go).
const std::vector<std::pair<std::string_view, std::string_view>> kOwnAnswerRows = {{"profile", "diff"}};

class EveryRow : public kxtest::CommandTest {
 protected:
  EveryRow() { kxtest::SetEnv("KX_SERVICE_URL", "https://kx.test"); }
  ~EveryRow() override { kxtest::UnsetEnv("KX_SERVICE_URL"); }

  // One run of `use` in a fresh session whose targeted space is `space`, `item` standing for
  // ITEM, against `answer`.
  struct Outcome {
    int status;
    std::string out, err;
    std::vector<plugin::HttpRequest> requests;
  };
  Outcome RunUse(const RowUse& use, const common::Result<plugin::HttpResponse>& answer,
                 const std::string& item = "space-guid", const std::string& space = "space-guid") {
    const std::string file = File("body.json", "{\"a\":1}");
    kxtest::CommandSession s;
    s.cli.space = host::Space{space, "space-name"};
    s.sender.answers.push_back(answer);
    std::vector<std::string> words = {std::string(use.word)};
    for (const std::string& w : use.words) words.push_back(w == "FILE" ? file : w == "ITEM" ? item : w);
    const int status = s.RunGroup(std::string(use.group), words);
    return {status, s.out.str(), s.err.str(), s.sender.requests};
  }

  static std::string Label(const RowUse& use) { return std::string(use.group) + " " + std::string(use.word); }
};

// A new row must say here how it is used, so that the shared rules reach it.
TEST_F(EveryRow, EveryRowIsUsedOrLocal) {
  for (const plugin::Group* group : plugin::kGroups) {
    for (const plugin::Subcommand& row : group->rows) {
      const auto same = [&](const auto& u) { return u.group == group->word && u.word == row.word; };
      const bool used = std::any_of(Uses().begin(), Uses().end(), same);
      const auto named = [&](const auto& l) { return l.first == group->word && l.second == row.word; };
      const bool local = std::any_of(kLocalRows.begin(), kLocalRows.end(), named);
      const bool own = std::any_of(kOwnAnswerRows.begin(), kOwnAnswerRows.end(), named);
      EXPECT_EQ(1, int{used} + int{local} + int{own}) << group->word << " " << row.word;
    }
  }
  for (const RowUse& use : Uses()) {
    const plugin::Group* group = plugin::FindGroup(plugin::kGroups, use.group);
    ASSERT_NE(nullptr, group) << Label(use);
    EXPECT_NE(nullptr, plugin::FindRow(group->rows, use.word)) << Label(use);
  }
}

TEST_F(EveryRow, TheFourSharedHeadersComeLast) {
  for (const RowUse& use : Uses()) {
    SCOPED_TRACE(Label(use));
    const Outcome o = RunUse(use, plugin::HttpResponse{200, "{\"level\":1}"});
    EXPECT_EQ(0, o.status) << o.out;
    ASSERT_EQ(1u, o.requests.size());
    const plugin::HttpRequest& sent = o.requests[0];
    EXPECT_EQ(use.method, sent.method);
    EXPECT_EQ("https://kx.test" + use.path + (use.item == Item::kNone ? "" : "space-guid"), sent.url);
    ASSERT_GE(sent.headers.size(), kSharedHeaders.size());
    const size_t own = sent.headers.size() - kSharedHeaders.size();
    EXPECT_EQ(kSharedHeaders, Headers(sent.headers.begin() + static_cast<std::ptrdiff_t>(own), sent.headers.end()));
    for (size_t i = 0; i < own; ++i) {
      for (const auto& shared : kSharedHeaders) EXPECT_NE(shared.first, sent.headers[i].first);
    }
  }
}

TEST_F(EveryRow, OnlyA200AnswerSucceeds) {
  struct Answer {
    long status;
    std::string body;
  } answers[] = {{201, "created"}, {202, "{\"queued\":true}"}, {204, ""}, {302, "moved"},
                 {403, "denied"}, {404, "{\"error\":\"not found\"}"}, {500, ""}, {500, "boom"}};
  for (const RowUse& use : Uses()) {
    for (const Answer& a : answers) {
      SCOPED_TRACE(Label(use) + " " + std::to_string(a.status) + " " + a.body);
      const Outcome o = RunUse(use, plugin::HttpResponse{a.status, a.body});
      EXPECT_EQ(1, o.status);
      EXPECT_EQ(kxtest::kFailed + "Failed: " + a.body + "\n", o.out);
      EXPECT_EQ("", o.err);
      EXPECT_EQ(1u, o.requests.size());
    }
  }
}

TEST_F(EveryRow, AClientErrorIsShownUnchanged) {
  for (const RowUse& use : Uses()) {
    for (const char* error : {"Could not resolve host: kx.test", "Failed to connect to kx.test port 443",
                              "connection refused", "stopped after 10 redirects"}) {
      SCOPED_TRACE(Label(use) + " " + error);
      const Outcome o = RunUse(use, common::Error{error});
      EXPECT_EQ(1, o.status);
      EXPECT_EQ(kxtest::kFailed + error + "\n", o.out);
      EXPECT_EQ(1u, o.requests.size());
    }
  }
}

// A named item is one path segment whatever it holds: it changes neither the path nor the
// query.
TEST_F(EveryRow, TheItemIsOnePathSegment) {
  struct Case {
    std::string item;
    std::string segment;
  } cases[] = {
      {"orders-v2.1_~", "orders-v2.1_~"},
      {"-f", "-f"},
      {"a/b", "a%2Fb"},
      {"../setting", "..%2Fsetting"},
      {"..", "%2E%2E"},
      {".", "%2E"},
      {"x?admin=1", "x%3Fadmin%3D1"},
      {"x#frag", "x%23frag"},
      {"50%", "50%25"},
      {"my service", "my%20service"},
      {"a b/../c?d", "a%20b%2F..%2Fc%3Fd"},
      {"caf\xc3\xa9", "caf%C3%A9"},
  };
  for (const RowUse& use : Uses()) {
    if (use.item == Item::kNone) continue;
    for (const Case& c : cases) {
      SCOPED_TRACE(Label(use) + " " + c.item);
      // The item typed is the targeted space's GUID where the row names the space.
      const std::string space = use.item == Item::kSpace ? c.item : "space-guid";
      const Outcome o = RunUse(use, plugin::HttpResponse{200, "{\"level\":1}"}, c.item, space);
      EXPECT_EQ(0, o.status) << o.out;
      ASSERT_EQ(1u, o.requests.size());
      EXPECT_EQ("https://kx.test" + use.path + c.segment, o.requests[0].url);
    }
  }
}

// The words of a listing: the first word of each line after `heading` up to the blank line.
std::vector<std::string> Listed(std::string_view text, std::string_view heading) {
  std::vector<std::string> words;
  std::istringstream lines{std::string(text)};
  std::string line;
  bool in = false;
  while (std::getline(lines, line)) {
    if (line == heading) {
      in = true;
    } else if (in && line.empty()) {
      break;
    } else if (in) {
      std::istringstream(line) >> words.emplace_back();
    }
  }
  return words;
}

TEST(GroupTables, EveryListedWordHasARow) {
  const std::vector<std::string> groups = Listed(plugin::kUsage, "Available Commands:");
  EXPECT_EQ((std::vector<std::string>{"setting", "profile", "loglevel", "trail"}), groups);
  for (const std::string& word : groups) {
    const plugin::Group* group = plugin::FindGroup(plugin::kGroups, word);
    ASSERT_NE(nullptr, group) << word;
    const std::vector<std::string> subcommands = Listed(group->help, "Available Subcommands:");
    EXPECT_FALSE(subcommands.empty()) << word;
    for (const std::string& subcommand : subcommands) {
      const plugin::Subcommand* row = plugin::FindHelpTopic(group->rows, subcommand);
      ASSERT_NE(nullptr, row) << word << " " << subcommand;
      EXPECT_NE(nullptr, row->handler);
    }
    // Each group answers "help" itself, without being a help topic.
    const plugin::Subcommand* help = plugin::FindRow(group->rows, "help");
    ASSERT_NE(nullptr, help) << word;
    EXPECT_EQ(nullptr, plugin::FindHelpTopic(group->rows, "help")) << word;
  }
  EXPECT_EQ(groups.size(), plugin::kGroups.size());
}

TEST(OptionValues, BothNamesSetOneValueAndTheLastWins) {
  static constexpr plugin::OptionRow rows[] = {
      {"file", "f", plugin::OptionRow::kText, "a file"},
      {"level", "l", plugin::OptionRow::kNumber, "a level"},
  };
  struct Case {
    std::vector<std::string> words;
    std::string file;
    int64_t level;
    bool file_given, level_given;
  } cases[] = {
      {{}, "", 0, false, false},
      {{"-f", "a", "--file=b"}, "b", 0, true, false},
      {{"-l", "0"}, "", 0, false, true},
      {{"--level", "2", "-f", "x", "rest", "-l", "1"}, "x", 2, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    std::ostringstream err;
    plugin::OptionValues values;
    ASSERT_TRUE(plugin::ParseOptions("kx t", rows, c.words, err, values).ok());
    EXPECT_EQ(c.file, values.Text("file"));
    EXPECT_EQ(c.file, values.Text("f"));
    EXPECT_EQ(c.level, values.Number("level"));
    EXPECT_EQ(c.file_given, values.Given("f"));
    EXPECT_EQ(c.level_given, values.Given("level"));
    EXPECT_EQ("", values.Text("unknown"));
    EXPECT_EQ("", err.str());
  }
  std::ostringstream err;
  plugin::OptionValues values;
  EXPECT_TRUE(plugin::ParseOptions("kx t", rows, {"-x"}, err, values).error().usage);
  EXPECT_EQ(
      "flag provided but not defined: -x\nUsage of kx t:\n"
      "  -f string\n    \ta file\n  -file string\n    \ta file\n"
      "  -l int\n    \ta level\n  -level int\n    \ta level\n",
      err.str());
}

}  // namespace
