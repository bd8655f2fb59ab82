#include "plugin/fd_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace plugin {

FdOutput::FdOutput(int fd) : fd_(fd), terminal_(::isatty(fd) == 1) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

FdOutput::~FdOutput() { Drain(); }

bool FdOutput::WriteOut(const char* bytes, size_t size) {
  while (size > 0 && error_ == 0) {
    const ssize_t n = ::write(fd_, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error_ = errno;
      break;
    }
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return error_ == 0;
}

bool FdOutput::Drain() {
  const bool ok = WriteOut(pbase(), static_cast<size_t>(pptr() - pbase()));
  // Once a write has failed the rest is dropped: nobody will read it.
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return ok;
}

FdOutput::int_type FdOutput::overflow(int_type c) {
  if (!Drain()) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  if (terminal_ && !Drain()) return traits_type::eof();
  return c;
}

std::streamsize FdOutput::xsputn(const char* s, std::streamsize n) {
  if (error_ != 0) return 0;
  const size_t size = static_cast<size_t>(n);
  if (size <= static_cast<size_t>(epptr() - pptr())) {
    traits_type::copy(pptr(), s, size);
    pbump(static_cast<int>(n));
  } else if (!Drain() || !WriteOut(s, size)) {
    return 0;
  }
  if (terminal_ && !Drain()) return 0;
  return n;
}

int FdOutput::sync() { return Drain() ? 0 : -1; }

void ReserveStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open gives the lowest free descriptor, which is this one.
    const int opened = ::open("/dev/null", O_RDONLY);
    if (opened >= 0 && opened != fd) ::close(opened);
  }
}

}  // namespace plugin
