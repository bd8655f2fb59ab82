#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#if __has_include(<sys/xattr.h>)
#include <sys/xattr.h>
#elif defined(__APPLE__)
// The macOS release is built with Zig, whose macOS headers leave out <sys/xattr.h> (it is in
// Apple's SDK); libSystem has the function, declared here as that header does.
extern "C" ssize_t flistxattr(int fd, char* namebuff, size_t size, int options);
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

#include "common/errno_text.h"
#include "platform/files.h"

namespace platform {

using common::Error;
using common::Status;
using common::Result;
using common::Fail;
using common::ErrnoText;
namespace {

Error FileError(const std::string& op, const std::string& path, int error) {
  return Error{op + " " + path + ": " + ErrnoText(error)};
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes now, giving the error a late write may report there.
  int Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

}  // namespace

namespace {

// The temporary file of a replacement in progress, for the signal handler to remove. Set and
// cleared only while the signals below are blocked.
char g_temp_path[PATH_MAX];
constexpr std::array<int, 3> kCleanupSignals = {SIGINT, SIGTERM, SIGHUP};

extern "C" void RemoveTempAndDie(int sig) {
  if (g_temp_path[0] != '\0') ::unlink(g_temp_path);
  // The handler was installed with SA_RESETHAND: raising again ends the process by the
  // signal, so the parent sees the status it expects.
  ::raise(sig);
}

// Blocks the cleanup signals for its lifetime.
class SignalBlock {
 public:
  SignalBlock() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kCleanupSignals) sigaddset(&set, sig);
    ::sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalBlock() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }
  SignalBlock(const SignalBlock&) = delete;
  SignalBlock& operator=(const SignalBlock&) = delete;

 private:
  sigset_t old_;
};

// A temporary file beside the target that is removed on failure, on destruction, and when the
// process is ended by SIGINT, SIGTERM or SIGHUP while it exists.
class TempFile {
 public:
  // Creates the file; fd() < 0 and error() tell why when that fails.
  explicit TempFile(const std::string& target) {
    const size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : target.substr(0, std::max<size_t>(slash, 1));
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    const std::string pattern = dir + "/." + base + ".tmp-XXXXXX";
    if (pattern.size() >= sizeof g_temp_path) {
      error_ = ENAMETOOLONG;
      return;
    }
    SignalBlock block;
    for (size_t i = 0; i < kCleanupSignals.size(); ++i) {
      struct sigaction action {};
      action.sa_handler = RemoveTempAndDie;
      action.sa_flags = SA_RESETHAND;
      sigemptyset(&action.sa_mask);
      ::sigaction(kCleanupSignals[i], nullptr, &old_[i]);
      // A signal the user's shell ignores stays ignored.
      if (old_[i].sa_handler != SIG_IGN) ::sigaction(kCleanupSignals[i], &action, nullptr);
    }
    std::memcpy(g_temp_path, pattern.c_str(), pattern.size() + 1);
    fd_ = ::mkostemp(g_temp_path, O_CLOEXEC);
    if (fd_ < 0) {
      error_ = errno;
      g_temp_path[0] = '\0';
      RestoreHandlers();
      return;
    }
    armed_ = true;
  }

  ~TempFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!armed_) return;
    SignalBlock block;
    ::unlink(g_temp_path);
    g_temp_path[0] = '\0';
    RestoreHandlers();
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  int fd() const { return fd_; }
  int error() const { return error_; }

  // Closes the file, giving close's error.
  int Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 ? 0 : errno;
  }

  // Moves the file onto `target`; afterwards there is nothing left to remove.
  int RenameTo(const std::string& target) {
    SignalBlock block;
    if (::rename(g_temp_path, target.c_str()) != 0) return errno;
    g_temp_path[0] = '\0';
    RestoreHandlers();
    armed_ = false;
    return 0;
  }

 private:
  void RestoreHandlers() {
    for (size_t i = 0; i < kCleanupSignals.size(); ++i) {
      if (old_[i].sa_handler != SIG_IGN) ::sigaction(kCleanupSignals[i], &old_[i], nullptr);
    }
  }

  int fd_ = -1;
  int error_ = 0;
  bool armed_ = false;  // the file exists and the handlers are ours
  std::array<struct sigaction, kCleanupSignals.size()> old_{};
};

int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

// Writes the content to fd and syncs it; the first error wins.
int WriteContent(int fd, const ContentWriter& content) {
  int error = 0;
  content([&](std::string_view piece) {
    if (error == 0) error = WriteAll(fd, piece);
  });
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  return error;
}

// Follows `path` through symbolic links (relative ones from the link's own directory, chains
// too) to the name of the file they end at, which need not exist.
Result<std::string> FinalTarget(const std::string& path) {
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0) {
      if (errno == ENOENT) return current;  // a dangling link: its target is created
      return Error{ErrnoText(errno)};
    }
    if (!S_ISLNK(st.st_mode)) return current;
    std::string text(PATH_MAX, '\0');
    const ssize_t n = ::readlink(current.c_str(), text.data(), text.size());
    if (n < 0) return Error{ErrnoText(errno)};
    text.resize(static_cast<size_t>(n));
    const size_t slash = current.rfind('/');
    if (text.empty() || text[0] == '/' || slash == std::string::npos) {
      current = text;
    } else {
      current = current.substr(0, slash + 1) + text;
    }
  }
  return Error{ErrnoText(ELOOP)};
}

bool HasExtendedAttributes(int fd) {
#ifdef __APPLE__
  const ssize_t n = ::flistxattr(fd, nullptr, 0, 0);
#else
  const ssize_t n = ::flistxattr(fd, nullptr, 0);
#endif
  return n > 0;
}

// The new file's permission bits and owner: those of the file it replaces, or 0644 less the
// umask for a new one.
int CopyMode(int fd, const struct stat* replaced) {
  mode_t mode = 0;
  if (replaced != nullptr) {
    mode = replaced->st_mode & 07777;
    // The owner stays where that is allowed (as root); elsewhere the file becomes ours.
    if (::fchown(fd, replaced->st_uid, replaced->st_gid) != 0) {
    }
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0644 & ~mask;
  }
  return ::fchmod(fd, mode) == 0 ? 0 : errno;
}

Status ReplaceBeside(const std::string& shown, const std::string& target, const struct stat* replaced,
                     const ContentWriter& content, int* temp_error) {
  TempFile temp(target);
  if (temp.fd() < 0) {
    *temp_error = temp.error();
    return FileError("write", shown, temp.error());
  }
  int error = CopyMode(temp.fd(), replaced);
  if (error == 0) error = WriteContent(temp.fd(), content);
  const int closed = temp.Close();
  if (error == 0) error = closed;
  if (error == 0) error = temp.RenameTo(target);
  if (error != 0) return FileError("write", shown, error);
  return std::nullopt;
}

}  // namespace

Status ReplaceFile(const std::string& path, const std::string& keep, const ContentWriter& content) {
  Result<std::string> target = FinalTarget(path);
  if (!target) return Error{"write " + path + ": " + target.error().text};

  // Opening without truncating shows whether the file may be written at all, and its
  // permission decides: replacing is no licence to overwrite a file the user may not write.
  // O_NONBLOCK keeps a FIFO put there from stalling the open.
  Fd existing(::open(target->c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK));
  if (existing.get() < 0 && errno != ENOENT) return FileError("write", path, errno);
  if (existing.get() < 0) {
    int temp_error = 0;
    return ReplaceBeside(path, *target, nullptr, content, &temp_error);
  }

  struct stat st {}, input {};
  if (::fstat(existing.get(), &st) != 0) return FileError("write", path, errno);
  if (!S_ISREG(st.st_mode)) return Fail("write " + path + ": not a regular file");
  // A link (symbolic or hard) from the JSON name to the profile itself would have it overwritten.
  if (::stat(keep.c_str(), &input) == 0 && st.st_dev == input.st_dev && st.st_ino == input.st_ino) {
    return Fail("write " + path + ": it is the profile being validated");
  }

  if (st.st_nlink == 1 && !HasExtendedAttributes(existing.get())) {
    int temp_error = 0;
    Status replaced = ReplaceBeside(path, *target, &st, content, &temp_error);
    // Only a directory that may not be written sends us on to the in-place rewrite.
    if (temp_error != EACCES && temp_error != EPERM) return replaced;
  }

  // In place: the same inode keeps its links, owner, mode, ACLs and attributes.
  const int flags = ::fcntl(existing.get(), F_GETFL);
  if (flags >= 0) ::fcntl(existing.get(), F_SETFL, flags & ~O_NONBLOCK);
  if (::ftruncate(existing.get(), 0) != 0) return FileError("write", path, errno);
  int error = WriteContent(existing.get(), content);
  const int closed = existing.Close();
  if (error == 0) error = closed;
  if (error != 0) return FileError("write", path, error);
  return std::nullopt;
}

}  // namespace platform
