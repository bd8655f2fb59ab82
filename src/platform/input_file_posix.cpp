#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/vfs.h>
#endif

#include <cerrno>
#include <utility>

#include "common/errno_text.h"
#include "platform/input_file.h"

namespace platform {

using common::Error;
using common::Result;
namespace {

constexpr char kNotAFile[] = "not a regular file";

// A pipe the process was handed (standard input, /dev/fd/N, a shell's <(...)) rather than a
// FIFO with a name in the file system, whose reader waits for a writer that may never come.
bool IsAnonymousPipe(int fd) {
#ifdef __linux__
  constexpr decltype(statfs::f_type) kPipeFs = 0x50495045;
  struct statfs fs {};
  return ::fstatfs(fd, &fs) == 0 && fs.f_type == kPipeFs;
#else
  (void)fd;
  return true;  // nothing tells them apart here: a FIFO is read as before
#endif
}

// Non-blocking where a FIFO can be told from a pipe, so that one without a writer does not
// hold the open; elsewhere the open waits for its writer as it always did.
#ifdef __linux__
constexpr int kOpenNow = O_NONBLOCK;
#else
constexpr int kOpenNow = 0;
#endif

}  // namespace

Result<InputFile> InputFile::Open(const std::string& path) {
  // Devices are refused before they are opened: opening one may block (a terminal, a serial
  // line) or act, and reading /dev/zero or /dev/urandom would only end at the cap.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode) && !S_ISFIFO(st.st_mode)) {
    return Error{kNotAFile};
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | kOpenNow);
  if (fd < 0) return Error{common::ErrnoText(errno)};
  InputFile file(fd);
  if (::fstat(fd, &st) != 0) return Error{common::ErrnoText(errno)};
  const bool pipe = S_ISFIFO(st.st_mode) && IsAnonymousPipe(fd);
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode) && !pipe) return Error{kNotAFile};
  const int flags = ::fcntl(fd, F_GETFL);
  if (kOpenNow != 0 && flags >= 0) ::fcntl(fd, F_SETFL, flags & ~kOpenNow);
  return file;
}

InputFile::InputFile(InputFile&& other) noexcept
    : handle_(std::exchange(other.handle_, kNone)), directory_(other.directory_) {}

InputFile::~InputFile() {
  if (handle_ != kNone) ::close(static_cast<int>(handle_));
}

Result<std::optional<uint64_t>> InputFile::RegularSize() const {
  struct stat st {};
  if (::fstat(static_cast<int>(handle_), &st) != 0) return Error{common::ErrnoText(errno)};
  if (!S_ISREG(st.st_mode)) return std::optional<uint64_t>{};
  return std::optional<uint64_t>{static_cast<uint64_t>(st.st_size)};
}

Result<size_t> InputFile::Read(char* buffer, size_t size) {
  for (;;) {
    const ssize_t n = ::read(static_cast<int>(handle_), buffer, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error{common::ErrnoText(errno)};  // EISDIR for a directory
    return static_cast<size_t>(n);
  }
}

}  // namespace platform
