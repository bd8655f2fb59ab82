/*
 * Appends bytes to a file through a POSIX descriptor that each object owns alone. Open yields the
 * object, Write loops until the kernel has taken all bytes, and the destructor closes the
 * descriptor; -1 marks an object that was moved from and has nothing to close.
 */
#include "platform/append_file.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <utility>

#include "common/errno_text.h"

namespace platform {

common::Result<AppendFile> AppendFile::Open(const std::string& path) {
  // O_NONBLOCK: a FIFO that nothing reads would otherwise hold the open, and the command,
  // without end; it fails at once instead (ENXIO). Writes block as usual afterwards.
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return common::Error{"open " + path + ": " + common::ErrnoText(errno)};
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
    // Saved first, because close may overwrite errno and the message would then name the wrong
    // error.
    const int error = errno;
    ::close(fd);
    return common::Error{"open " + path + ": " + common::ErrnoText(error)};
  }
  return AppendFile(fd, path);
}

AppendFile::AppendFile(AppendFile&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), path_(std::move(other.path_)) {}

AppendFile& AppendFile::operator=(AppendFile&& other) noexcept {
  // Without this test a self-move would close the descriptor and then keep its number.
  if (this != &other) {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    handle_ = std::exchange(other.handle_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

AppendFile::~AppendFile() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

common::Status AppendFile::Write(std::string_view bytes) {
  // A write may take only part: if 4 of 10 bytes go out, the next turn offers the other 6. Empty
  // input succeeds without a call.
  while (!bytes.empty()) {
    const ssize_t written = ::write(static_cast<int>(handle_), bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return common::Error{"write " + path_ + ": " + common::ErrnoText(errno)};
    // Retrying after zero could loop forever.
    if (written == 0) return common::Error{"write " + path_ + ": nothing was written"};
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return {};
}

}  // namespace platform
