// The bounded file reader and the file replacer on a scratch directory: sizes at and past the
// cap, piped inputs, devices and FIFOs refused, links, hard links, attributes, directories that
// may not be written, and writes that fail on a full file system or past the file-size limit.
#include "platform/files.h"

#include "support/work_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <new>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The error every fsync gives while a test sets it (0: none). This fsync stands in for the C
// library's throughout the test program: a disk that cannot make a file durable.
int g_fsync_error = 0;

}  // namespace

extern "C" int fsync(int fd) {
  if (g_fsync_error != 0) {
    errno = g_fsync_error;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_fsync, fd));
}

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
  static std::string Error(const Status& status) { return status.ok() ? "" : status.error().text; }

  // Runs `body` as the unprivileged user nobody (in `groups` besides nobody's own) in a child
  // process (the suite runs as root, who may write anything); the test fails on a non-zero
  // exit. Without root, runs it here.
  static void AsNobody(const std::function<bool()>& body, const std::vector<gid_t>& groups = {}) {
    if (::geteuid() != 0) {
      EXPECT_TRUE(body());
      return;
    }
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) GTEST_SKIP() << "no user nobody";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(nobody->pw_gid) != 0 ||
          ::setuid(nobody->pw_uid) != 0) {
        _exit(3);
      }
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
      // Devices and FIFOs with a name are refused before anything is read (or waited for).
      {"/dev/zero", 3 << 20, "open /dev/zero: not a regular file"},
      {"/dev/null", 10, "open /dev/null: not a regular file"},
      {"fifo", 10, "open fifo: not a regular file"},
      {"to-null", 10, "open to-null: not a regular file"},
  };
  ASSERT_EQ(0, ::mkfifo("fifo", 0600));
  ASSERT_EQ(0, ::symlink("/dev/null", "to-null"));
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

// A pipe handed over by name (/dev/stdin, /dev/fd/N, a shell's <(...)) has no size: it is read
// in chunks, and the memory taken never passes the cap.
TEST_F(FilesTest, PipeIsReadInChunksWithinTheCap) {
  const size_t cap = 3 * 65536 + 100;
  for (const size_t sent : {cap, cap + 1}) {
    int ends[2];
    ASSERT_EQ(0, ::pipe(ends));
    std::thread writer([sent, fd = ends[1]] {
      const std::string bytes(sent, 'p');
      for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;  // the reader gave up
        done += static_cast<size_t>(n);
      }
      ::close(fd);
    });
    ::signal(SIGPIPE, SIG_IGN);
    const std::string name = "/dev/fd/" + std::to_string(ends[0]);
    Result<std::string> read = ReadFile(name, cap);
    ::close(ends[0]);
    writer.join();
    if (sent == cap) {
      ASSERT_TRUE(read) << read.error().text;
      EXPECT_EQ(std::string(cap, 'p'), *read);
      // Within the cap, give or take the C++ library's rounding of a reservation (libc++: 16).
      EXPECT_LE(read->capacity(), cap + 32);
    } else {
      ASSERT_FALSE(read);
      EXPECT_EQ("read " + name + ": the file is larger than 196708 bytes", read.error().text);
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

// A new file is 0644 less the umask: never writable by others, even under umask 0.
TEST_F(FilesTest, NewFileIsCreatedWhole) {
  const struct {
    mode_t umask, mode;
  } cases[] = {{0, 0644}, {022, 0644}, {077, 0600}};
  for (const auto& c : cases) {
    ::umask(c.umask);
    EXPECT_EQ("", Error(ReplaceFile("out.json", "in.yaml", Text("new content")))) << "umask " << c.umask;
    EXPECT_EQ("new content", Get("out.json"));
    EXPECT_EQ(c.mode, Lstat("out.json").st_mode & 07777) << "umask " << c.umask;
    EXPECT_EQ((std::set<std::string>{"out.json"}), Names());
    ASSERT_EQ(0, ::unlink("out.json"));
  }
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

// Attributes alone need no rewrite in place: the new file is written beside and takes them,
// ACLs (system.posix_acl_access) among them, before it is moved into place.
TEST_F(FilesTest, FileWithExtendedAttributesIsReplacedKeepingThem) {
  // An ACL granting user 1 read and write: owner rw, user 1 rw, group r, mask rw, others r.
  const std::string acl("\x02\0\0\0"
                        "\x01\0\x06\0\xff\xff\xff\xff"
                        "\x02\0\x06\0\x01\0\0\0"
                        "\x04\0\x04\0\xff\xff\xff\xff"
                        "\x10\0\x06\0\xff\xff\xff\xff"
                        "\x20\0\x04\0\xff\xff\xff\xff",
                        44);
  struct Case {
    std::string name, value;
  } cases[] = {{"user.origin", "kept"}, {"system.posix_acl_access", acl}};
  for (const Case& c : cases) {
    Put("out.json", "old content that is longer");
    if (::setxattr("out.json", c.name.c_str(), c.value.data(), c.value.size(), 0) != 0) {
      std::cout << "skipped " << c.name << ": not supported here\n";
      continue;
    }
    const ino_t before = Lstat("out.json").st_ino;
    EXPECT_EQ("", Error(ReplaceFile("out.json", "in.yaml", Text("new")))) << c.name;
    EXPECT_EQ("new", Get("out.json")) << c.name;
    EXPECT_NE(before, Lstat("out.json").st_ino) << c.name << ": replaced by a rename";
    std::string value(64, '\0');
    const ssize_t n = ::getxattr("out.json", c.name.c_str(), value.data(), value.size());
    ASSERT_GE(n, 0) << c.name << " lost";
    value.resize(static_cast<size_t>(n));
    EXPECT_EQ(c.value, value) << c.name;
    EXPECT_EQ((std::set<std::string>{"out.json"}), Names()) << c.name;
    ::unlink("out.json");
  }
}

// An attribute that the user may not set (security.*, as an SELinux label) is left to the system
// on the new file: it does not send the write in place.
TEST_F(FilesTest, AttributesTheUserMayNotSetDoNotForceARewriteInPlace) {
  const passwd* nobody = ::getpwnam("nobody");
  if (::geteuid() != 0 || nobody == nullptr) GTEST_SKIP() << "needs root and the user nobody";
  ASSERT_EQ(0, ::chmod(dir_.c_str(), 0755));
  ASSERT_EQ(0, ::mkdir("open", 0777));
  ASSERT_EQ(0, ::chmod("open", 0777));
  Put("open/out.json", "old");
  ASSERT_EQ(0, ::chown("open/out.json", nobody->pw_uid, nobody->pw_gid));
  if (::setxattr("open/out.json", "security.kx-test", "label", 5, 0) != 0) {
    GTEST_SKIP() << "no security attributes here: " << std::strerror(errno);
  }
  const ino_t before = Lstat("open/out.json").st_ino;
  AsNobody([] {
    EXPECT_EQ("", Error(ReplaceFile("open/out.json", "in.yaml", Text("new"))));
    return true;
  });
  EXPECT_EQ("new", Get("open/out.json"));
  EXPECT_NE(before, Lstat("open/out.json").st_ino) << "replaced by a rename";
  EXPECT_EQ((std::set<std::string>{"out.json"}), Names("open"));
}

// Any name the file system takes can be written: the temporary name beside is short.
TEST_F(FilesTest, LongestNamesAreWritten) {
  const std::string name = std::string(250, 'n') + ".json";
  EXPECT_EQ("", Error(ReplaceFile(name, "in.yaml", Text("first"))));
  EXPECT_EQ("", Error(ReplaceFile(name, "in.yaml", Text("second"))));
  EXPECT_EQ("second", Get(name));
  EXPECT_EQ((std::set<std::string>{name}), Names());
}

TEST_F(FilesTest, NotAFileToWrite) {
  ASSERT_EQ(0, ::mkdir("dir.json", 0755));
  ASSERT_EQ(0, ::mkfifo("fifo.json", 0644));
  ASSERT_EQ(0, ::symlink("missing-dir/x.json", "nowhere.json"));
  struct Case {
    std::string name, error;
  } cases[] = {
      {"dir.json", "write dir.json: is a directory"},
      {"fifo.json", "write fifo.json: not a regular file"},  // never opened: it would wait
      {"null.json", "write null.json: not a regular file"},
      {"nowhere.json", "write nowhere.json: no such file or directory"},
  };
  ASSERT_EQ(0, ::symlink("/dev/null", "null.json"));
  for (const Case& c : cases) EXPECT_EQ(c.error, Error(ReplaceFile(c.name, "in.yaml", Text("x"))));
  EXPECT_EQ((std::set<std::string>{"dir.json", "fifo.json", "null.json", "nowhere.json"}), Names());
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

// In a sticky directory (as /tmp) only a file's owner may replace it: another user's file
// that the user may write is rewritten in place, keeping its owner and mode.
TEST_F(FilesTest, FileOfAnotherUserInAStickyDirectoryIsRewrittenInPlace) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root for a file of another user";
  ASSERT_EQ(0, ::chmod(dir_.c_str(), 0755));
  ASSERT_EQ(0, ::mkdir("sticky", 0755));
  ASSERT_EQ(0, ::chmod("sticky", 01777));
  Put("sticky/out.json", "old content");
  ASSERT_EQ(0, ::chmod("sticky/out.json", 0666));
  const ino_t before = Lstat("sticky/out.json").st_ino;
  AsNobody([] {
    EXPECT_EQ("", Error(ReplaceFile("sticky/out.json", "in.yaml", Text("new"))));
    return true;
  });
  EXPECT_EQ("new", Get("sticky/out.json"));
  const struct stat after = Lstat("sticky/out.json");
  EXPECT_EQ(before, after.st_ino);
  EXPECT_EQ(0u, after.st_uid);
  EXPECT_EQ(0666u, after.st_mode & 07777);
  EXPECT_EQ((std::set<std::string>{"out.json"}), Names("sticky"));
}

// A user who may not keep the file's owner keeps its group where they are in that group, so
// that the group's access stays with the group it was given to.
TEST_F(FilesTest, GroupIsKeptWhereTheOwnerCannotBe) {
  const passwd* nobody = ::getpwnam("nobody");
  if (::geteuid() != 0 || nobody == nullptr) GTEST_SKIP() << "needs root and the user nobody";
  const uid_t nobody_uid = nobody->pw_uid;
  const gid_t nobody_gid = nobody->pw_gid;
  constexpr uid_t kOwner = 1001;
  constexpr gid_t kGroup = 2000;
  ASSERT_EQ(0, ::chmod(dir_.c_str(), 0755));
  ASSERT_EQ(0, ::mkdir("open", 0755));
  ASSERT_EQ(0, ::chmod("open", 0777));
  const struct {
    std::vector<gid_t> groups;  // nobody's, besides their own
    gid_t group;                // the new file's
  } cases[] = {{{kGroup}, kGroup}, {{}, nobody_gid}};
  for (const auto& c : cases) {
    Put("open/out.json", "old");
    ASSERT_EQ(0, ::chown("open/out.json", kOwner, kGroup));
    ASSERT_EQ(0, ::chmod("open/out.json", 0666));
    const ino_t before = Lstat("open/out.json").st_ino;
    AsNobody(
        [] {
          EXPECT_EQ("", Error(ReplaceFile("open/out.json", "in.yaml", Text("new"))));
          return true;
        },
        c.groups);
    const struct stat after = Lstat("open/out.json");
    EXPECT_EQ("new", Get("open/out.json"));
    EXPECT_NE(before, after.st_ino) << "replaced by a rename";
    EXPECT_EQ(nobody_uid, after.st_uid);
    EXPECT_EQ(c.group, after.st_gid) << c.groups.size() << " groups";
    EXPECT_EQ(0666u, after.st_mode & 07777);
  }
}

// An ACL as Linux stores it in system.posix_acl_*: a version, then each entry's tag,
// permissions and id, little-endian.
struct AclEntry {
  uint16_t tag, perm;
  uint32_t id;
};
constexpr uint16_t kUserObj = 0x01, kUser = 0x02, kGroupObj = 0x04, kMask = 0x10, kOther = 0x20;
constexpr uint32_t kNoId = 0xffffffff;

static std::string Acl(std::initializer_list<AclEntry> entries) {
  std::string bytes("\x02\0\0\0", 4);
  const auto put = [&bytes](uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
  };
  for (const AclEntry& e : entries) {
    put(e.tag, 2);
    put(e.perm, 2);
    put(e.id, 4);
  }
  return bytes;
}

// The new file, made in a directory with a default ACL, carries exactly the old file's ACL:
// none where it had none, so that the directory grants no one access the old file did not.
TEST_F(FilesTest, DefaultAclOfTheDirectoryDoesNotReachTheReplacedFile) {
  ASSERT_EQ(0, ::mkdir("shared", 0755));
  const std::string inherited =
      Acl({{kUserObj, 7, kNoId}, {kUser, 7, 1234}, {kGroupObj, 5, kNoId}, {kMask, 7, kNoId}, {kOther, 5, kNoId}});
  if (::setxattr("shared", "system.posix_acl_default", inherited.data(), inherited.size(), 0) != 0) {
    GTEST_SKIP() << "no ACLs here: " << std::strerror(errno);
  }
  const std::string own =
      Acl({{kUserObj, 6, kNoId}, {kUser, 4, 1}, {kGroupObj, 4, kNoId}, {kMask, 4, kNoId}, {kOther, 0, kNoId}});
  const struct {
    const char* name;
    std::string acl;  // the old file's, none when empty
  } cases[] = {{"no ACL", ""}, {"an ACL of its own", own}};
  for (const auto& c : cases) {
    ::unlink("shared/out.json");
    Put("shared/out.json", "old content");
    ASSERT_EQ(0, ::removexattr("shared/out.json", "system.posix_acl_access")) << "taken from the directory";
    ASSERT_EQ(0, ::chmod("shared/out.json", 0640));
    if (!c.acl.empty()) {
      ASSERT_EQ(0, ::setxattr("shared/out.json", "system.posix_acl_access", c.acl.data(), c.acl.size(), 0));
    }
    const struct stat before = Lstat("shared/out.json");
    EXPECT_EQ("", Error(ReplaceFile("shared/out.json", "in.yaml", Text("new")))) << c.name;
    EXPECT_EQ("new", Get("shared/out.json"));
    const struct stat after = Lstat("shared/out.json");
    EXPECT_NE(before.st_ino, after.st_ino) << c.name << ": replaced by a rename";
    EXPECT_EQ(before.st_mode & 07777, after.st_mode & 07777) << c.name;
    std::string acl(256, '\0');
    const ssize_t n = ::getxattr("shared/out.json", "system.posix_acl_access", acl.data(), acl.size());
    acl.resize(n < 0 ? 0 : static_cast<size_t>(n));
    EXPECT_EQ(c.acl, acl) << c.name;
    EXPECT_EQ((std::set<std::string>{"out.json"}), Names("shared")) << c.name;
  }
}

// Runs `body` in a child process with SIGXFSZ at its default (which ends the process), so that
// a write past the file-size limit that raises it fails the test instead of ending the suite.
static void InChild(const std::function<void()>& body) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_DFL);
    body();
    _exit(testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(child, ::waitpid(child, &status, 0));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << (WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status)) : "failed in the child");
}

// The three ways to the old file: replaced beside (alone, or carrying an attribute) and
// rewritten in place (another hard link). However the write fails, the old content stays whole
// and nothing is left beside it; once it can succeed, the new content is whole.
enum class Kind { kPlain, kHardLink, kAttribute };
struct KindCase {
  Kind kind;
  const char* name;
};
constexpr KindCase kKinds[] = {{Kind::kPlain, "plain"}, {Kind::kHardLink, "hard link"}, {Kind::kAttribute, "attribute"}};

// Puts the old file `dir`/out.json of this kind; false when the file system lacks attributes.
static bool PutOld(const std::string& dir, Kind kind, const std::string& old) {
  std::ofstream(dir + "/out.json", std::ios::binary) << old;
  if (kind == Kind::kHardLink) {
    EXPECT_EQ(0, ::link((dir + "/out.json").c_str(), (dir + "/other.json").c_str()));
  }
  return kind != Kind::kAttribute || ::setxattr((dir + "/out.json").c_str(), "user.origin", "kept", 4, 0) == 0;
}

// The rewrite in place makes the whole content before it touches the file: running out of
// memory meanwhile leaves the old content.
TEST_F(FilesTest, RewriteInPlaceOutOfMemoryKeepsTheOldFile) {
  Put("out.json", "old");
  ASSERT_EQ(0, ::link("out.json", "other.json"));
  const ContentWriter exhausted = [](const PieceWriter& write) {
    write("{\"half\":");
    throw std::bad_alloc();
  };
  EXPECT_EQ("write out.json: cannot allocate memory", Error(ReplaceFile("out.json", "in.yaml", exhausted)));
  EXPECT_EQ("old", Get("other.json"));
  EXPECT_EQ((std::set<std::string>{"out.json", "other.json"}), Names());
}

TEST_F(FilesTest, WritePastTheFileSizeLimitKeepsTheOldFile) {
  for (const KindCase& k : kKinds) {
    ASSERT_EQ(0, ::mkdir(k.name, 0755));
    const std::string dir = k.name;
    if (!PutOld(dir, k.kind, "old")) continue;
    const std::set<std::string> names = Names(dir);
    InChild([&] {
      rlimit limit{10, 10};
      ASSERT_EQ(0, ::setrlimit(RLIMIT_FSIZE, &limit));
      EXPECT_EQ("write " + dir + "/out.json: file too large",
                Error(ReplaceFile(dir + "/out.json", "in.yaml", Text(std::string(100, 'n')))))
          << k.name;
    });
    EXPECT_EQ("old", Get(dir + "/out.json")) << k.name;
    EXPECT_EQ(names, Names(dir)) << k.name;
  }
}

TEST_F(FilesTest, WriteOnAFullFileSystemKeepsTheOldFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  ASSERT_EQ(0, ::mkdir("small", 0755));
  if (::mount("tmpfs", "small", "tmpfs", 0, "size=256k") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  }
  struct Unmount {
    ~Unmount() { EXPECT_EQ(0, ::umount2("small", MNT_DETACH)); }
  } unmount;
  const std::string fresh(64 * 1024, 'n');
  for (const KindCase& k : kKinds) {
    const std::string dir = "small/" + std::string(k.name);
    ASSERT_EQ(0, ::mkdir(dir.c_str(), 0755));
    if (!PutOld(dir, k.kind, "old")) {
      std::cout << "skipped " << k.name << ": no user attributes on tmpfs here\n";
      continue;
    }
    const std::set<std::string> names = Names(dir);
    // Fill what is left.
    const int fill = ::open("small/filler", O_WRONLY | O_CREAT | O_APPEND, 0644);
    ASSERT_GE(fill, 0);
    const std::string block(4096, 'f');
    while (::write(fill, block.data(), block.size()) > 0) {
    }
    ::close(fill);
    EXPECT_EQ("write " + dir + "/out.json: no space left on device",
              Error(ReplaceFile(dir + "/out.json", "in.yaml", Text(fresh))))
        << k.name;
    EXPECT_EQ("old", Get(dir + "/out.json")) << k.name;
    EXPECT_EQ(names, Names(dir)) << k.name;
    // With room again, the new content is whole and the other link sees it.
    ASSERT_EQ(0, ::unlink("small/filler"));
    EXPECT_EQ("", Error(ReplaceFile(dir + "/out.json", "in.yaml", Text(fresh)))) << k.name;
    EXPECT_EQ(fresh, Get(dir + "/out.json")) << k.name;
    if (k.kind == Kind::kHardLink) {
      EXPECT_EQ(fresh, Get(dir + "/other.json"));
    }
    EXPECT_EQ(names, Names(dir)) << k.name;
    ASSERT_EQ(0, std::system(("rm -rf '" + dir + "'").c_str()));
  }
}

// A file written beside that cannot be synced to the disk is not moved into place: the old file
// stays and nothing is left beside it. Rewritten in place, the file may be changed already, and
// the error says so.
TEST_F(FilesTest, FailedSyncKeepsTheOldFile) {
  for (const KindCase& k : kKinds) {
    ASSERT_EQ(0, ::mkdir(k.name, 0755));
    const std::string dir = k.name;
    if (!PutOld(dir, k.kind, "old")) continue;
    const std::set<std::string> names = Names(dir);
    g_fsync_error = EIO;
    const std::string error = Error(ReplaceFile(dir + "/out.json", "in.yaml", Text("new")));
    g_fsync_error = 0;
    if (k.kind == Kind::kHardLink) {
      EXPECT_EQ("write " + dir + "/out.json: input/output error; the file may be incomplete", error);
    } else {
      EXPECT_EQ("write " + dir + "/out.json: input/output error", error) << k.name;
      EXPECT_EQ("old", Get(dir + "/out.json")) << k.name;
    }
    EXPECT_EQ(names, Names(dir)) << k.name;
  }
}

// Runs ReplaceFile on out.json in a child process whose content writer raises `sig` halfway
// (after `prepare`); gives the child's wait status.
static int StatusOfAnInterruptedWrite(int sig, const std::function<void()>& prepare) {
  const pid_t child = ::fork();
  if (child < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    return -1;
  }
  if (child == 0) {
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    prepare();
    const ContentWriter interrupted = [sig](const PieceWriter& write) {
      write("{\"half\":");
      ::raise(sig);
      write("1}");
    };
    _exit(ReplaceFile("out.json", "in.yaml", interrupted).ok() ? 0 : 1);
  }
  int status = -1;
  EXPECT_EQ(child, ::waitpid(child, &status, 0));
  return status;
}

// Any signal that ends the process while the file is written beside removes the file beside
// and leaves the old one; the process still ends by that signal. A signal the user's shell
// ignores stays ignored.
TEST_F(FilesTest, SignalWhileWritingBesideLeavesTheOldFile) {
  // Two real-time signals, from the bottom of the range: qemu's user-mode emulator keeps the
  // top of it for itself, so SIGRTMAX never reaches a program it runs.
  const int signals[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM,  SIGUSR1,  SIGUSR2, SIGALRM,
                         SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,    SIGPWR,   SIGRTMIN, SIGRTMIN + 1};
  for (const int sig : signals) {
    Put("out.json", "old");
    const int status = StatusOfAnInterruptedWrite(sig, [sig] { ::signal(sig, SIG_DFL); });
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << ::strsignal(sig) << ": status " << status;
    EXPECT_EQ("old", Get("out.json")) << ::strsignal(sig);
    EXPECT_EQ((std::set<std::string>{"out.json"}), Names()) << ::strsignal(sig);
  }
  const int status = StatusOfAnInterruptedWrite(SIGQUIT, [] { ::signal(SIGQUIT, SIG_IGN); });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_EQ("{\"half\":1}", Get("out.json"));
  EXPECT_EQ((std::set<std::string>{"out.json"}), Names());
}

}  // namespace
}  // namespace platform
