// The bounded file reader and the file replacer on a scratch directory: sizes at and past the
// cap, endless and piped inputs, links, hard links, attributes and directories that may not
// be written.
#include "platform/files.h"

#include "support/work_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>

namespace platform {
namespace {

using common::Result;
using common::Status;

constexpr size_t kGiB = size_t{1} << 30;

class FilesTest : public kxtest::WorkDirTest {
 protected:

  static void Put(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string Get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static struct stat Lstat(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(0, ::lstat(path.c_str(), &st)) << path;
    return st;
  }
  static std::set<std::string> Names(const std::string& path = ".") {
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
  static ContentWriter Text(const std::string& text) {
    return [text](const PieceWriter& write) {
      write(text.substr(0, text.size() / 2));
      write(text.substr(text.size() / 2));
    };
  }
  static std::string Error(const Status& status) { return status ? status->text : ""; }

  // Runs `body` as the unprivileged user nobody in a child process (the suite runs as root,
  // who may write anything); the test fails on a non-zero exit. Without root, runs it here.
  static void AsNobody(const std::function<bool()>& body) {
    if (::geteuid() != 0) {
      EXPECT_TRUE(body());
      return;
    }
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) GTEST_SKIP() << "no user nobody";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) _exit(3);
      _exit(body() && !testing::Test::HasFailure() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }

};

// --- the reader ---

TEST_F(FilesTest, ReadsEveryByteUpToTheCap) {
  const std::string bytes("{\"a\":1}\0\xff\r\n", 11);
  Put("s.json", bytes);
  Put("empty", "");
  struct Case {
    std::string path;
    size_t cap;
    std::string result;  // the bytes, or the error
  } cases[] = {
      {"s.json", kGiB, bytes},
      {"s.json", 11, bytes},
      {"s.json", 10, "read s.json: the file is larger than 10 bytes"},
      {"empty", 0, ""},
      {"missing.json", 10, "open missing.json: no such file or directory"},
      {"", 10, "open : no such file or directory"},
      {".", 10, "read .: is a directory"},
      {"/dev/zero", 3 << 20, "read /dev/zero: the file is larger than 3 MiB"},
      {"/dev/null", 10, ""},
  };
  for (const Case& c : cases) {
    Result<std::string> read = ReadFile(c.path, c.cap);
    EXPECT_EQ(c.result, read ? *read : read.error().text) << c.path << " cap " << c.cap;
  }
}

TEST_F(FilesTest, LargeRegularFileIsRefusedBeforeReading) {
  // Sparse: 64 GiB on the size, nothing on disk. Reading it would take minutes and all memory.
  const int fd = ::open("huge", O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(0, ::ftruncate(fd, off_t{64} << 30));
  ::close(fd);
  Result<std::string> read = ReadFile("huge", kGiB);
  ASSERT_FALSE(read);
  EXPECT_EQ("read huge: the file is larger than 1 GiB", read.error().text);
}

// A pipe has no size: it is read in chunks, and the memory taken never passes the cap.
TEST_F(FilesTest, PipeIsReadInChunksWithinTheCap) {
  ASSERT_EQ(0, ::mkfifo("fifo", 0600));
  const size_t cap = 3 * 65536 + 100;
  for (const size_t sent : {cap, cap + 1}) {
    std::thread writer([sent] {
      const int fd = ::open("fifo", O_WRONLY);
      const std::string bytes(sent, 'p');
      for (size_t done = 0; fd >= 0 && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;  // the reader gave up
        done += static_cast<size_t>(n);
      }
      if (fd >= 0) ::close(fd);
    });
    ::signal(SIGPIPE, SIG_IGN);
    Result<std::string> read = ReadFile("fifo", cap);
    writer.join();
    if (sent == cap) {
      ASSERT_TRUE(read) << read.error().text;
      EXPECT_EQ(std::string(cap, 'p'), *read);
      // Within the cap, give or take the C++ library's rounding of a reservation (libc++: 16).
      EXPECT_LE(read->capacity(), cap + 32);
    } else {
      ASSERT_FALSE(read);
      EXPECT_EQ("read fifo: the file is larger than 196708 bytes", read.error().text);
    }
  }
}

TEST_F(FilesTest, UnreadableFileIsAnError) {
  Put("secret", "x");
  ASSERT_EQ(0, ::chmod("secret", 0));
  ASSERT_EQ(0, ::chmod(dir_.c_str(), 0755));
  AsNobody([] {
    Result<std::string> read = ReadFile("secret", kGiB);
    EXPECT_FALSE(read);
    if (!read) {
      EXPECT_EQ("open secret: permission denied", read.error().text);
    }
    return true;
  });
}

// --- the replacer ---

TEST_F(FilesTest, NewFileIsCreatedWhole) {
  EXPECT_EQ("", Error(ReplaceFile("out.json", "in.yaml", Text("new content"))));
  EXPECT_EQ("new content", Get("out.json"));
  EXPECT_EQ(0644u, Lstat("out.json").st_mode & 07777);
  EXPECT_EQ((std::set<std::string>{"out.json"}), Names());
}

TEST_F(FilesTest, PlainFileIsReplacedKeepingItsMode) {
  Put("out.json", std::string(100000, 'x'));
  ASSERT_EQ(0, ::chmod("out.json", 0600));
  const ino_t before = Lstat("out.json").st_ino;
  EXPECT_EQ("", Error(ReplaceFile("out.json", "in.yaml", Text("new"))));
  EXPECT_EQ("new", Get("out.json"));
  EXPECT_EQ(0600u, Lstat("out.json").st_mode & 07777);
  EXPECT_NE(before, Lstat("out.json").st_ino) << "replaced by a rename";
  EXPECT_EQ((std::set<std::string>{"out.json"}), Names());
}

TEST_F(FilesTest, LinksAreWrittenThroughToTheirFinalTarget) {
  ASSERT_EQ(0, ::mkdir("out", 0755));
  ASSERT_EQ(0, ::mkdir("sub", 0755));
  Put("out/existing.json", "old");
  struct Case {
    std::string link, text, target;
  } cases[] = {
      {"dangling.json", "out/real.json", "out/real.json"},              // created
      {"existing.json", "out/existing.json", "out/existing.json"},      // overwritten
      {"sub/up.json", "../out/up.json", "out/up.json"},                 // relative to the link
      {"chain.json", "sub/chain2.json", "out/chained.json"},            // through a second link
      {"absolute.json", dir_ + "/out/absolute.json", "out/absolute.json"},
  };
  ASSERT_EQ(0, ::symlink("../out/chained.json", "sub/chain2.json"));
  for (const Case& c : cases) {
    ASSERT_EQ(0, ::symlink(c.text.c_str(), c.link.c_str())) << c.link;
    EXPECT_EQ("", Error(ReplaceFile(c.link, "in.yaml", Text("via " + c.link)))) << c.link;
    EXPECT_TRUE(S_ISLNK(Lstat(c.link).st_mode)) << c.link;
    EXPECT_EQ("via " + c.link, Get(c.target)) << c.link;
  }
  EXPECT_EQ((std::set<std::string>{"real.json", "existing.json", "up.json", "chained.json", "absolute.json"}),
            Names("out"));
}

TEST_F(FilesTest, LinkLoopIsAnError) {
  ASSERT_EQ(0, ::symlink("b.json", "a.json"));
  ASSERT_EQ(0, ::symlink("a.json", "b.json"));
  EXPECT_EQ("write a.json: too many levels of symbolic links", Error(ReplaceFile("a.json", "in.yaml", Text("x"))));
}

TEST_F(FilesTest, TheInputIsNeverOverwritten) {
  Put("in.yaml", "profile");
  ASSERT_EQ(0, ::symlink("in.yaml", "soft.json"));
  ASSERT_EQ(0, ::link("in.yaml", "hard.json"));
  for (const std::string name : {"soft.json", "hard.json"}) {
    EXPECT_EQ("write " + name + ": it is the profile being validated", Error(ReplaceFile(name, "in.yaml", Text("x"))));
  }
  EXPECT_EQ("profile", Get("in.yaml"));
}

TEST_F(FilesTest, HardLinkedFileIsOverwrittenInPlace) {
  Put("out.json", "old");
  ASSERT_EQ(0, ::link("out.json", "other-name.json"));
  EXPECT_EQ("", Error(ReplaceFile("out.json", "in.yaml", Text("shared"))));
  EXPECT_EQ("shared", Get("other-name.json"));
  EXPECT_EQ(Lstat("out.json").st_ino, Lstat("other-name.json").st_ino);
  EXPECT_EQ((std::set<std::string>{"out.json", "other-name.json"}), Names());
}

TEST_F(FilesTest, FileWithExtendedAttributesKeepsThem) {
  Put("out.json", "old content that is longer");
  if (::setxattr("out.json", "user.origin", "kept", 4, 0) != 0) GTEST_SKIP() << "no user attributes here";
  EXPECT_EQ("", Error(ReplaceFile("out.json", "in.yaml", Text("new"))));
  EXPECT_EQ("new", Get("out.json"));
  char value[16] = {};
  EXPECT_EQ(4, ::getxattr("out.json", "user.origin", value, sizeof value));
  EXPECT_EQ("kept", std::string(value));
}

TEST_F(FilesTest, NotAFileToWrite) {
  ASSERT_EQ(0, ::mkdir("dir.json", 0755));
  ASSERT_EQ(0, ::mkfifo("fifo.json", 0644));
  ASSERT_EQ(0, ::symlink("missing-dir/x.json", "nowhere.json"));
  struct Case {
    std::string name, error;
  } cases[] = {
      {"dir.json", "write dir.json: is a directory"},
      {"fifo.json", "write fifo.json: no such device or address"},  // no reader: never blocks
      {"nowhere.json", "write nowhere.json: no such file or directory"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.error, Error(ReplaceFile(c.name, "in.yaml", Text("x"))));
  EXPECT_EQ((std::set<std::string>{"dir.json", "fifo.json", "nowhere.json"}), Names());
  EXPECT_TRUE(Names("dir.json").empty());
}

// A directory the user may not write, holding a file they may: the file is overwritten in
// place. A file they may not write is left alone even where the directory is theirs.
TEST_F(FilesTest, PermissionsOfTheFileDecide) {
  ASSERT_EQ(0, ::chmod(dir_.c_str(), 0755));
  ASSERT_EQ(0, ::mkdir("locked", 0755));
  Put("locked/out.json", "old content");
  ASSERT_EQ(0, ::chmod("locked/out.json", 0666));
  Put("locked/readonly.json", "keep");
  ASSERT_EQ(0, ::chmod("locked/readonly.json", 0644));
  ASSERT_EQ(0, ::mkdir("open", 0755));
  ASSERT_EQ(0, ::chmod("open", 0777));
  AsNobody([] {
    EXPECT_EQ("", Error(ReplaceFile("locked/out.json", "in.yaml", Text("new"))));
    EXPECT_EQ("write locked/readonly.json: permission denied",
              Error(ReplaceFile("locked/readonly.json", "in.yaml", Text("x"))));
    EXPECT_EQ("write locked/new.json: permission denied", Error(ReplaceFile("locked/new.json", "in.yaml", Text("x"))));
    Put("open/mine.json", "mine");
    EXPECT_EQ(0, ::chmod("open/mine.json", 0444));
    EXPECT_EQ("write open/mine.json: permission denied", Error(ReplaceFile("open/mine.json", "in.yaml", Text("x"))));
    EXPECT_EQ("mine", Get("open/mine.json"));
    return true;
  });
  EXPECT_EQ("new", Get("locked/out.json"));
  EXPECT_EQ("keep", Get("locked/readonly.json"));
  EXPECT_EQ((std::set<std::string>{"out.json", "readonly.json"}), Names("locked"));
  EXPECT_EQ((std::set<std::string>{"mine.json"}), Names("open"));
}

// A write that fails half-way removes its temporary file and leaves the old file as it was.
TEST_F(FilesTest, FailedWriteLeavesNoTemporaryFile) {
  Put("out.json", "old");
  ::signal(SIGXFSZ, SIG_IGN);
  rlimit old_limit {};
  ASSERT_EQ(0, ::getrlimit(RLIMIT_FSIZE, &old_limit));
  rlimit small = old_limit;
  small.rlim_cur = 10;
  ASSERT_EQ(0, ::setrlimit(RLIMIT_FSIZE, &small));
  const Status status = ReplaceFile("out.json", "in.yaml", Text(std::string(100, 'n')));
  ASSERT_EQ(0, ::setrlimit(RLIMIT_FSIZE, &old_limit));
  EXPECT_EQ("write out.json: file too large", Error(status));
  EXPECT_EQ("old", Get("out.json"));
  EXPECT_EQ((std::set<std::string>{"out.json"}), Names());
}

}  // namespace
}  // namespace platform
