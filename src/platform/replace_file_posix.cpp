#include <fcntl.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <new>

#include "common/errno_text.h"
#include "platform/attributes_posix.h"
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

// Every signal whose default action ends the process and that may be caught or blocked (SIGKILL
// may not): it must not end a replacement between its steps. SIGXFSZ is left out: the replacer
// ignores it (below).
const sigset_t& EndingSignals() {
  static const sigset_t signals = [] {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV, SIGUSR2,
                    SIGPIPE, SIGALRM, SIGTERM, SIGVTALRM, SIGPROF, SIGSYS, SIGXCPU}) {
      sigaddset(&set, sig);
    }
#ifdef __linux__
    // Elsewhere SIGIO is ignored by default.
    for (int sig : {SIGSTKFLT, SIGIO, SIGPWR}) sigaddset(&set, sig);
#endif
#ifdef SIGEMT
    sigaddset(&set, SIGEMT);
#endif
#ifdef SIGRTMIN
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&set, sig);
#endif
    return set;
  }();
  return signals;
}

bool Ending(int sig) { return sigismember(&EndingSignals(), sig) == 1; }

extern "C" void RemoveTempAndDie(int sig) {
  if (g_temp_path[0] != '\0') ::unlink(g_temp_path);
  // The handler was installed with SA_RESETHAND: raising again ends the process by the
  // signal, so the parent sees the status it expects.
  ::raise(sig);
}

// Blocks the ending signals for its lifetime.
class SignalBlock {
 public:
  SignalBlock() {
    ::sigprocmask(SIG_BLOCK, &EndingSignals(), &old_);
  }
  ~SignalBlock() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }
  SignalBlock(const SignalBlock&) = delete;
  SignalBlock& operator=(const SignalBlock&) = delete;

 private:
  sigset_t old_;
};

// SIGXFSZ ignored for its lifetime: a write past the file-size limit (ulimit -f) then fails
// with EFBIG, which is reported like any other failure, instead of ending the process.
class FileSizeSignalIgnored {
 public:
  FileSizeSignalIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, &old_);
  }
  ~FileSizeSignalIgnored() { ::sigaction(SIGXFSZ, &old_, nullptr); }
  FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
  FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;

 private:
  struct sigaction old_ {};
};

// A temporary file beside the target that is removed on failure, on destruction, and when the
// process is ended by a signal (SIGKILL aside) while it exists.
class TempFile {
 public:
  // Creates the file; fd() < 0 and error() tell why when that fails.
  explicit TempFile(const std::string& target) {
    const size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : target.substr(0, std::max<size_t>(slash, 1));
    // Short and of one length, so that any name the target may have leaves room for it.
    const std::string pattern = dir + "/.kx-XXXXXX";
    if (pattern.size() >= sizeof g_temp_path) {
      error_ = ENAMETOOLONG;
      return;
    }
    SignalBlock block;
    struct sigaction action {};
    action.sa_handler = RemoveTempAndDie;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigemptyset(&handled_);
    for (int sig = 1; sig < NSIG; ++sig) {
      struct sigaction old {};
      if (!Ending(sig) || ::sigaction(sig, &action, &old) != 0) continue;
      // Only a signal at its default action would end the process: one the user's shell
      // ignores stays ignored, and one with a handler (a sanitizer's) keeps it. (The signals
      // are blocked: none arrives while ours stands in.)
      if (old.sa_handler == SIG_DFL) {
        sigaddset(&handled_, sig);
      } else {
        ::sigaction(sig, &old, nullptr);
      }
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
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig) {
      if (sigismember(&handled_, sig) == 1) ::sigaction(sig, &default_action, nullptr);
    }
    sigemptyset(&handled_);
  }

  int fd_ = -1;
  int error_ = 0;
  bool armed_ = false;  // the file exists and the handlers are ours
  sigset_t handled_{};  // the signals at their default action before, now ours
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

// The new file's owner and permission bits: those of the file it replaces, or 0644 less the
// umask for a new one.
int CopyMode(int fd, const struct stat* replaced) {
  mode_t mode = 0;
  if (replaced != nullptr) {
    mode = replaced->st_mode & 07777;
    // The owner stays where that is allowed (as root); elsewhere the file becomes ours and
    // keeps its group where the user is in that group.
    if (::fchown(fd, replaced->st_uid, replaced->st_gid) != 0 &&
        ::fchown(fd, static_cast<uid_t>(-1), replaced->st_gid) != 0) {
      // Neither: the file is wholly the user's.
    }
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0644 & ~mask;
  }
  return ::fchmod(fd, mode) == 0 ? 0 : errno;
}

// Why writing beside did not do the job: `error` (0 when it did), and whether the rewrite in
// place may still do it (the directory may not be written, the old file may not be replaced
// there, or its attributes could not be carried over), nothing of the old file having been
// touched.
struct Beside {
  int error = 0;
  bool try_in_place = false;
};

// Writes the content into a new file beside the target and moves it into place. `old` is the
// file replaced (-1 for none), whose extended attributes, ACL (or its lack), owner and mode the
// new one takes.
Beside ReplaceBeside(const std::string& target, int old, const struct stat* replaced, const ContentWriter& content) {
  TempFile temp(target);
  const auto refused = [old](int error) { return old >= 0 && (error == EACCES || error == EPERM); };
  if (temp.fd() < 0) return {temp.error(), refused(temp.error())};
  // Attributes before the content: if they cannot follow, nothing was written yet and the old
  // file is rewritten in place, where they stay. Before the mode, which then sets an ACL's
  // mask and leaves none where the old file had none.
  if (old >= 0 && CopyExtendedAttributes(old, temp.fd()) != 0) return {EPERM, true};
  int error = CopyMode(temp.fd(), replaced);
  if (error == 0) error = WriteContent(temp.fd(), content);
  const int closed = temp.Close();
  if (error == 0) error = closed;
  if (error != 0) return {error, false};
  // In a sticky directory (as /tmp) only the file's owner may replace it, while others may
  // still write it.
  error = temp.RenameTo(target);
  return {error, refused(error)};
}

// Makes sure that `size` bytes from the start of fd have room on the disk and within the
// file-size limit, without changing what the file holds. 0 where the file system cannot say.
int Reserve(int fd, size_t size) {
  rlimit limit {};
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && size > limit.rlim_cur) {
    return EFBIG;
  }
  if (size == 0) return 0;
#ifdef __linux__
  // Blocks for the whole new content, the size left as it is: the old content still reads whole.
  for (;;) {
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0) return 0;
    if (errno == EINTR) continue;
    return errno == EOPNOTSUPP || errno == ENOSYS ? 0 : errno;
  }
#elif defined(__APPLE__)
  fstore_t store{F_ALLOCATEALL, F_PEOFPOSMODE, 0, static_cast<off_t>(size), 0};
  if (::fcntl(fd, F_PREALLOCATE, &store) == 0) return 0;
  return errno == ENOTSUP ? 0 : errno;
#else
  (void)fd;
  return 0;
#endif
}

// Overwrites the file's content with `bytes`. Sets `*touched` once the old content is no longer
// whole.
int Overwrite(int fd, std::string_view bytes, bool* touched) {
  off_t at = 0;
  while (!bytes.empty()) {
    const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    *touched = true;
    bytes.remove_prefix(static_cast<size_t>(n));
    at += n;
  }
  *touched = true;
  if (::ftruncate(fd, at) != 0) return errno;
  return ::fsync(fd) == 0 ? 0 : errno;
}

// Rewrites the file in place, so that its inode keeps its other links, owner, mode, ACLs and
// attributes. The whole content is made first and its room reserved, so that a full disk, a
// file-size limit or a failing writer leaves the old content as it was; the overwrite itself
// holds off every signal that would end the process until the new content is whole.
Status RewriteInPlace(const std::string& shown, Fd& file, const ContentWriter& content) {
  std::string whole;
  try {
    content([&](std::string_view piece) { whole.append(piece); });
  } catch (const std::bad_alloc&) {
    return FileError("write", shown, ENOMEM);  // nothing was touched yet
  }
  const int flags = ::fcntl(file.get(), F_GETFL);
  if (flags >= 0) ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK);
  if (const int error = Reserve(file.get(), whole.size())) return FileError("write", shown, error);
  bool touched = false;
  int error = 0;
  {
    SignalBlock block;
    error = Overwrite(file.get(), whole, &touched);
    const int closed = file.Close();
    if (error == 0) error = closed;
  }
  if (error == 0) return {};
  if (!touched) return FileError("write", shown, error);
  return Error{"write " + shown + ": " + ErrnoText(error) + "; the file may be incomplete"};
}

}  // namespace

Status ReplaceFile(const std::string& path, const std::string& keep, const ContentWriter& content) {
  FileSizeSignalIgnored file_size_signal;
  Result<std::string> target = FinalTarget(path);
  if (!target) return Error{"write " + path + ": " + target.error().text};

  // A device, FIFO or socket is refused before it is opened: opening one may block or act.
  struct stat st {}, input {};
  if (::stat(target->c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    return Fail("write " + path + ": not a regular file");
  }
  // Opening without truncating shows whether the file may be written at all, and its
  // permission decides: replacing is no licence to overwrite a file the user may not write.
  // O_NONBLOCK keeps a FIFO put there meanwhile from stalling the open.
  Fd existing(::open(target->c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK));
  if (existing.get() < 0 && errno == ENXIO) return Fail("write " + path + ": not a regular file");
  if (existing.get() < 0 && errno != ENOENT) return FileError("write", path, errno);
  if (existing.get() < 0) {
    const Beside written = ReplaceBeside(*target, -1, nullptr, content);
    if (written.error != 0) return FileError("write", path, written.error);
    return {};
  }

  if (::fstat(existing.get(), &st) != 0) return FileError("write", path, errno);
  if (!S_ISREG(st.st_mode)) return Fail("write " + path + ": not a regular file");
  // A link (symbolic or hard) from the JSON name to the profile itself would have it overwritten.
  if (::stat(keep.c_str(), &input) == 0 && st.st_dev == input.st_dev && st.st_ino == input.st_ino) {
    return Fail("write " + path + ": it is the profile being validated");
  }

  // Other hard links must keep sharing the file: only a rewrite in place serves them.
  if (st.st_nlink == 1) {
    const Beside written = ReplaceBeside(*target, existing.get(), &st, content);
    if (!written.try_in_place) {
      if (written.error != 0) return FileError("write", path, written.error);
      return {};
    }
  }
  return RewriteInPlace(path, existing, content);
}

}  // namespace platform
