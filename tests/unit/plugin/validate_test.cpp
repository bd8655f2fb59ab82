// profile validate on a scratch directory: file names, extensions, the JSON file written
// beside a YAML profile, and what a failing write leaves behind.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "command_test_base.h"
#include "plugin/kx_cli.h"
#include "profile/document.h"
#include "support/work_dir.h"

namespace plugin {
namespace {

// Fills all seven required fields, so tests that need a failure have to leave some out or use an
// extension that is not decoded.
const std::string kValidYaml =
    "service_name: orders\n"
    "space_name: dev\n"
    "org_name: acme\n"
    "service_provider_project_id: 0f8fad5b-d9cb-469f-a165-70867728950e\n"
    "deploy_target: dev\n"
    "deploy_region: eu-1\n"
    "endpoints:\n"
    "  - public_dns: orders-api\n"
    "    target_urls: [{url: 'https://backend.local/v1'}]\n"
    "    exempt_uri: [/health]\n";

// The error for a wholly empty profile: one line per required field, in a fixed order and with no
// newline at the end.
const std::string kSevenLines =
    "Key: 'Profile.Service_name' Error:Field validation for 'Service_name' failed on the 'required' tag\n"
    "Key: 'Profile.Space_name' Error:Field validation for 'Space_name' failed on the 'required' tag\n"
    "Key: 'Profile.Org_name' Error:Field validation for 'Org_name' failed on the 'required' tag\n"
    "Key: 'Profile.Service_provider_project_id' Error:Field validation for 'Service_provider_project_id' failed "
    "on the 'required' tag\n"
    "Key: 'Profile.Deploy_target' Error:Field validation for 'Deploy_target' failed on the 'required' tag\n"
    "Key: 'Profile.Deploy_region' Error:Field validation for 'Deploy_region' failed on the 'required' tag\n"
    "Key: 'Profile.Endpoints' Error:Field validation for 'Endpoints' failed on the 'required' tag";

// The expected JSON comes from the program's own reader and writer, so the tests below check which
// bytes reach the file, not how JSON is laid out. The YAML result is dereferenced unchecked, so
// kValidYaml must stay readable.
std::string ValidJson() { return profile::WriteJson(*profile::ReadYaml(kValidYaml)); }

class ValidateTest : public kxtest::WorkDirTest {
 protected:

  // Runs cf kx profile validate with these words; returns the error text or "".
  std::string Run(const std::vector<std::string>& words) {
    // Both streams are emptied first, so what a test reads afterwards belongs to its latest run.
    out_.str("");
    err_.str("");
    Console console(out_, err_, false);
    kxtest::FakeSender sender;
    KestrixCmd cmd(console, sender);
    std::vector<std::string> args = {"kx", "profile", "validate"};
    args.insert(args.end(), words.begin(), words.end());
    Status status = kxtest::RouteToGroup(cmd, args);
    // Validation is local: each run through this helper also checks that nothing was sent.
    EXPECT_TRUE(sender.requests.empty());
    return status.ok() ? "" : status.error().text;
  }

  static void Put(const std::string& path, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the next step reads it.
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string Get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static mode_t Mode(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(0, ::stat(path.c_str(), &st)) << path;
    // The mask removes the file type bits, which leaves a value that can be compared with one such
    // as 0644.
    return st.st_mode & 07777;
  }
  // The names in a directory, hidden ones included.
  static std::set<std::string> Names(const std::string& path = ".") {
    // A leftover temporary file would show up in this set, which is why tests compare the whole
    // set and not just the files they expect.
    std::set<std::string> names;
    if (DIR* d = ::opendir(path.c_str())) {
      while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.insert(name);
      }
      ::closedir(d);
    }
    return names;
  }

  std::ostringstream out_;
  std::ostringstream err_;
};

struct NameCase {
  std::vector<std::string> words;
  std::string error;
};

TEST_F(ValidateTest, FileNamesNeedExactlyOneDot) {
  // These two files exist and hold a valid profile, so their cases fail on the name alone. The dot
  // in "./" counts too, which gives "./profile.yaml" two. A plain word is not taken as the file,
  // so the name stays empty.
  Put("profile", kValidYaml);
  Put("my.profile.yaml", kValidYaml);
  const NameCase cases[] = {
      {{}, "Error: () is not a valid file name."},
      {{"profile.yaml"}, "Error: () is not a valid file name."},
      {{"-f", "./profile.yaml"}, "Error: (./profile.yaml) is not a valid file name."},
      {{"-f", "my.profile.yaml"}, "Error: (my.profile.yaml) is not a valid file name."},
      {{"--file", "profile"}, "Error: (profile) is not a valid file name."},
      {{"-f="}, "Error: () is not a valid file name."},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(c.error, Run(c.words)) << testing::PrintToString(c.words);
    EXPECT_EQ("", out_.str());
  }
  EXPECT_EQ((std::set<std::string>{"profile", "my.profile.yaml"}), Names());
}

TEST_F(ValidateTest, UnreadableFileNamesTheFile) {
  EXPECT_EQ("open missing.yaml: no such file or directory", Run({"-f", "missing.yaml"}));
  ASSERT_EQ(0, ::mkdir("folder.yaml", 0755));
  // A directory can be opened but not read, so the message starts with "read" where the missing
  // file gave "open".
  EXPECT_EQ("read folder.yaml: is a directory", Run({"-f", "folder.yaml"}));
  EXPECT_EQ("", out_.str());
}

TEST_F(ValidateTest, YamlWritesJsonBeside) {
  Put("profile.yaml", kValidYaml);
  EXPECT_EQ("", Run({"-f", "profile.yaml"}));
  EXPECT_EQ("OK\nValidation passed to: profile.json\n", out_.str());
  EXPECT_EQ(ValidJson(), Get("profile.json"));
  EXPECT_EQ(0644u, Mode("profile.json"));
  EXPECT_EQ(kValidYaml, Get("profile.yaml"));
  EXPECT_EQ((std::set<std::string>{"profile.yaml", "profile.json"}), Names());
}

TEST_F(ValidateTest, NewFileFollowsTheUmask) {
  Put("profile.yaml", kValidYaml);
  ::umask(077);
  EXPECT_EQ("", Run({"--file=profile.yaml"}));
  // A umask of 077 clears the group and other bits: 0644 becomes 0600.
  EXPECT_EQ(0600u, Mode("profile.json"));
}

TEST_F(ValidateTest, DirectoryPartAndUpperCaseExtension) {
  ASSERT_EQ(0, ::mkdir("dir", 0755));
  Put("dir/PROFILE.YAML", kValidYaml);
  EXPECT_EQ("", Run({"-f", "dir/PROFILE.YAML"}));
  // The extension is matched in any case, but the new one is written in lower case; the directory
  // and the base name are kept as typed.
  EXPECT_EQ("OK\nValidation passed to: dir/PROFILE.json\n", out_.str());
  EXPECT_EQ(ValidJson(), Get("dir/PROFILE.json"));
}

TEST_F(ValidateTest, AbsolutePath) {
  Put("profile.yaml", kValidYaml);
  // The dot count covers the directory part, so the scratch directory's own path must not contain
  // a dot.
  EXPECT_EQ("", Run({"-f", dir_ + "/profile.yaml"}));
  EXPECT_EQ("OK\nValidation passed to: " + dir_ + "/profile.json\n", out_.str());
  EXPECT_EQ(ValidJson(), Get("profile.json"));
}

TEST_F(ValidateTest, LastFileOptionWins) {
  Put("profile.yaml", kValidYaml);
  // other.yaml does not exist, and no error mentions it: the earlier value is replaced before any
  // file is opened.
  EXPECT_EQ("", Run({"-f", "other.yaml", "--file", "profile.yaml"}));
  EXPECT_EQ("OK\nValidation passed to: profile.json\n", out_.str());
}

TEST_F(ValidateTest, OtherExtensionsAreNotDecoded) {
  Put("profile.yml", kValidYaml);
  Put("profile.", kValidYaml);
  // Both names pass the one-dot rule, but neither extension is decoded. The profile stays empty
  // despite its valid content, so all seven fields are reported.
  EXPECT_EQ(kSevenLines, Run({"-f", "profile.yml"}));
  EXPECT_EQ(kSevenLines, Run({"-f", "profile."}));
  EXPECT_EQ("", out_.str());
  EXPECT_EQ((std::set<std::string>{"profile.yml", "profile."}), Names());
}

TEST_F(ValidateTest, JsonIsValidatedAndNothingWritten) {
  Put("profile.json", ValidJson());
  EXPECT_EQ("", Run({"-f", "profile.json"}));
  // No output path is named here, because a JSON profile is checked and left as it is.
  EXPECT_EQ("OK\nValidatiton passed!\n", out_.str());
  EXPECT_EQ(ValidJson(), Get("profile.json"));
  EXPECT_EQ((std::set<std::string>{"profile.json"}), Names());
}

TEST_F(ValidateTest, ReadingErrorsComeBackUnchanged) {
  // Well-formed YAML, but a list stands where the field needs a string, so reading fails before
  // any field is validated.
  Put("bad.yaml", "service_name: [a]\n");
  EXPECT_EQ("yaml: unmarshal errors:\n  line 1: cannot unmarshal !!seq into string", Run({"-f", "bad.yaml"}));
  Put("bom.json", "\xEF\xBB\xBF" + ValidJson());
  EXPECT_EQ("json: line 1, column 1: invalid character U+FEFF (byte-order mark) looking for beginning of value",
            Run({"-f", "bom.json"}));
  Put("bom.yaml", "\xEF\xBB\xBF" + kValidYaml);
  // A YAML profile with a byte-order mark reads, and its JSON form replaces bom.json.
  EXPECT_EQ("", Run({"-f", "bom.yaml"}));
  EXPECT_EQ(ValidJson(), Get("bom.json"));
}

TEST_F(ValidateTest, InvalidYamlPrintsNothingAndWritesNothing) {
  Put("profile.yaml", "service_name: x\n");
  const std::string error = Run({"-f", "profile.yaml"});
  // service_name is set, so its line, the first of the seven, is cut off at the newline and six
  // remain.
  EXPECT_EQ(kSevenLines.substr(kSevenLines.find('\n') + 1), error);
  EXPECT_EQ("", out_.str());
  EXPECT_EQ((std::set<std::string>{"profile.yaml"}), Names());
}

TEST_F(ValidateTest, ExistingJsonIsReplacedKeepingItsMode) {
  Put("profile.yaml", kValidYaml);
  // The old content is far longer than the new JSON, so a write without truncation would leave a
  // tail of x behind.
  Put("profile.json", std::string(100000, 'x'));
  // 0600 differs from the 0644 of a new file, which shows that the mode was carried over.
  ASSERT_EQ(0, ::chmod("profile.json", 0600));
  EXPECT_EQ("", Run({"-f", "profile.yaml"}));
  EXPECT_EQ(ValidJson(), Get("profile.json"));
  EXPECT_EQ(0600u, Mode("profile.json"));
  EXPECT_EQ((std::set<std::string>{"profile.yaml", "profile.json"}), Names());
}

TEST_F(ValidateTest, ReadOnlyJsonIsNotReplaced) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write any file";
  Put("profile.yaml", kValidYaml);
  Put("profile.json", "keep");
  // Renaming a new file over this one would need write access to the directory only, so the file's
  // own mode has to be respected for the write to be refused.
  ASSERT_EQ(0, ::chmod("profile.json", 0444));
  EXPECT_EQ("write profile.json: permission denied", Run({"-f", "profile.yaml"}));
  // OK reports the validation and is printed before the write, so it stays even when the command
  // then fails.
  EXPECT_EQ("OK\n", out_.str());
  EXPECT_EQ("keep", Get("profile.json"));
  EXPECT_EQ((std::set<std::string>{"profile.yaml", "profile.json"}), Names());
}

TEST_F(ValidateTest, SymbolicLinkIsWrittenThrough) {
  Put("profile.yaml", kValidYaml);
  ASSERT_EQ(0, ::mkdir("real", 0755));
  Put("real/target.json", "old");
  ASSERT_EQ(0, ::symlink("real/target.json", "profile.json"));
  EXPECT_EQ("", Run({"-f", "profile.yaml"}));
  struct stat st {};
  // lstat looks at the link itself, where stat would follow it to the target and hide a link
  // replaced by a regular file.
  ASSERT_EQ(0, ::lstat("profile.json", &st));
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ValidJson(), Get("real/target.json"));
  // The target's directory must hold no temporary file either.
  EXPECT_EQ((std::set<std::string>{"target.json"}), Names("real"));
}

TEST_F(ValidateTest, LinkToTheInputIsNotWrittenThrough) {
  Put("profile.yaml", kValidYaml);
  // The output name now leads back to the input, so writing through the link as in the test above
  // would replace the YAML profile with JSON.
  ASSERT_EQ(0, ::symlink("profile.yaml", "profile.json"));
  EXPECT_EQ("write profile.json: it is the profile being validated", Run({"-f", "profile.yaml"}));
  EXPECT_EQ("OK\n", out_.str());
  EXPECT_EQ(kValidYaml, Get("profile.yaml"));
  EXPECT_EQ((std::set<std::string>{"profile.yaml", "profile.json"}), Names());
}

TEST_F(ValidateTest, FailingWriteIsReportedAfterOkAndLeavesNoTemporaryFile) {
  Put("profile.yaml", kValidYaml);
  // A directory takes the output name, so the write cannot succeed. The checks at the end look for
  // leftovers both beside it and inside it.
  ASSERT_EQ(0, ::mkdir("profile.json", 0755));
  EXPECT_EQ("write profile.json: is a directory", Run({"-f", "profile.yaml"}));
  EXPECT_EQ("OK\n", out_.str());
  EXPECT_EQ((std::set<std::string>{"profile.yaml", "profile.json"}), Names());
  EXPECT_TRUE(Names("profile.json").empty());
}

TEST_F(ValidateTest, HelpOptionEndsWithUsage) {
  // The helper Run reduces a status to its text, so this test builds the command itself to see the
  // usage flag.
  Console console(out_, err_, false);
  kxtest::FakeSender sender;
  KestrixCmd cmd(console, sender);
  Status status = kxtest::RouteToGroup(cmd, {"kx", "profile", "validate", "-h"});
  ASSERT_FALSE(status.ok());
  EXPECT_TRUE(status.error().usage);
  EXPECT_EQ(
      "Usage of kx profile validate:\n"
      "  -f string\n"
      "    \tSpecify the service profile yaml file('PATH/filename').\n"
      "  -file string\n"
      "    \tSpecify the service profile yaml file('PATH/filename').\n",
      err_.str());
}

}  // namespace
}  // namespace plugin
