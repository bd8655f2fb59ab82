// The file replacer and reader on Windows: a new file is made whole, an existing one replaced
// with nothing left beside it, a read-only file and the input are left alone, a hard-linked one
// rewritten in place, and reserved device names are neither read nor written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/files.h"
#include "support/portable.h"

namespace {

namespace fs = std::filesystem;

class ReplaceFileWindows : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = kxtest::MakeTempDir("kx-replace"); }
  void TearDown() override {
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(dir_, ignored)) {
      fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add, ignored);
    }
    fs::remove_all(dir_, ignored);
  }

  std::string Path(const std::string& name) const { return (fs::path(dir_) / name).string(); }
  void Put(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  std::string Get(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::string Names() const {
    std::string names;
    for (const auto& entry : fs::directory_iterator(dir_)) names += entry.path().filename().string() + " ";
    return names;
  }
  static platform::ContentWriter Text(const std::string& text) {
    return [text](const platform::PieceWriter& put) {
      // In two pieces, as the writer hands them over.
      put(std::string_view(text).substr(0, text.size() / 2));
      put(std::string_view(text).substr(text.size() / 2));
    };
  }
  static std::string Error(const common::Status& status) { return status.ok() ? "" : status.error().text; }

  std::string dir_;
};

TEST_F(ReplaceFileWindows, NewFileIsCreatedWhole) {
  Put("in.yaml", "input");
  EXPECT_EQ("", Error(platform::ReplaceFile(Path("out.json"), Path("in.yaml"), Text("new\ncontent\n"))));
  EXPECT_EQ("new\ncontent\n", Get("out.json"));  // bytes as given: no CR added
  EXPECT_EQ("in.yaml out.json ", Names());
}

TEST_F(ReplaceFileWindows, ExistingFileIsReplacedWithNothingLeftBeside) {
  Put("in.yaml", "input");
  Put("out.json", "an older and longer text");
  EXPECT_EQ("", Error(platform::ReplaceFile(Path("out.json"), Path("in.yaml"), Text("new"))));
  EXPECT_EQ("new", Get("out.json"));
  EXPECT_EQ("in.yaml out.json ", Names());
}

TEST_F(ReplaceFileWindows, ReadOnlyFileIsRefusedAndLeftAlone) {
  Put("in.yaml", "input");
  Put("out.json", "keep");
  fs::permissions(Path("out.json"), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  if (std::ofstream(Path("out.json"), std::ios::app).is_open()) {
    // Windows refuses that; Wine run by root lets the read-only attribute pass.
    GTEST_SKIP() << "Windows: a read-only file opens for writing here (Wine run as root)";
  }
  const std::string error = Error(platform::ReplaceFile(Path("out.json"), Path("in.yaml"), Text("new")));
  EXPECT_NE("", error);
  EXPECT_NE(std::string::npos, error.find("out.json")) << error;
  EXPECT_EQ("keep", Get("out.json"));
  EXPECT_EQ("in.yaml out.json ", Names());
}

TEST_F(ReplaceFileWindows, TheInputIsNeverOverwritten) {
  Put("in.yaml", "input");
  EXPECT_NE("", Error(platform::ReplaceFile(Path("in.yaml"), Path("in.yaml"), Text("x"))));
  EXPECT_EQ("input", Get("in.yaml"));
}

TEST_F(ReplaceFileWindows, ReadFileGivesEveryByteAndRefusesPastTheCap) {
  const std::string bytes = std::string("a\r\nb\0c\x1a", 7) + std::string(1000, 'z');
  Put("data", bytes);
  const common::Result<std::string> whole = platform::ReadFile(Path("data"), bytes.size());
  ASSERT_TRUE(whole) << whole.error().text;
  EXPECT_EQ(bytes, *whole);
  EXPECT_FALSE(platform::ReadFile(Path("data"), bytes.size() - 1));
  EXPECT_FALSE(platform::ReadFile(Path("missing"), 10));
}

TEST_F(ReplaceFileWindows, HardLinkedFileIsRewrittenInPlace) {
  Put("in.yaml", "input");
  Put("out.json", "an older and longer text");
  std::error_code ec;
  fs::create_hard_link(Path("out.json"), Path("other.json"), ec);
  if (ec) GTEST_SKIP() << "no hard links here: " << ec.message();
  EXPECT_EQ("", Error(platform::ReplaceFile(Path("out.json"), Path("in.yaml"), Text("new"))));
  EXPECT_EQ("new", Get("out.json"));
  EXPECT_EQ("new", Get("other.json"));
  EXPECT_EQ("in.yaml other.json out.json ", Names());
}

// Any name the file system takes can be written: the temporary name beside is short.
TEST_F(ReplaceFileWindows, LongNamesAreWritten) {
  const std::string name = std::string(250, 'n') + ".json";
  EXPECT_EQ("", Error(platform::ReplaceFile(Path(name), Path("in.yaml"), Text("first"))));
  EXPECT_EQ("", Error(platform::ReplaceFile(Path(name), Path("in.yaml"), Text("second"))));
  EXPECT_EQ("second", Get(name));
}

// Opening AUX or COM1 may wait for ever, CON is the console and NUL reads as empty: none is a
// file, whatever its extension or case, and none is opened.
TEST_F(ReplaceFileWindows, DeviceNamesAreNotFiles) {
  Put("in.yaml", "input");
  for (const std::string name : {"aux.yaml", "COM1.yaml", "CON.yaml", "nul.yaml", "Lpt1.json", "conout$"}) {
    const common::Result<std::string> read = platform::ReadFile(Path(name), 1000);
    EXPECT_EQ("open " + Path(name) + ": not a regular file", read ? "read: " + *read : read.error().text);
    EXPECT_EQ("write " + Path(name) + ": not a regular file",
              Error(platform::ReplaceFile(Path(name), Path("in.yaml"), Text("x"))));
  }
  EXPECT_EQ("in.yaml ", Names());
}

}  // namespace
