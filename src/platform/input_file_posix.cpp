#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "common/errno_text.h"
#include "platform/input_file.h"

namespace platform {

using common::Error;
using common::Result;

Result<InputFile> InputFile::Open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return Error{common::ErrnoText(errno)};
  return InputFile(fd);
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
