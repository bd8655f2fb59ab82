/*
 * Gathers small pieces in a fixed buffer and hands them to the descriptor through Drain and
 * WriteOut, whose first failure stays in error_ and makes later writes fail without another call
 * to the platform.
 */
#include "plugin/fd_output.h"

#include "platform/output.h"
#include "platform/terminal.h"

namespace plugin {

FdOutput::FdOutput(int fd) : fd_(fd), terminal_(platform::IsTerminal(fd)) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

FdOutput::~FdOutput() { Drain(); }

bool FdOutput::WriteOut(const char* bytes, size_t size) {
  if (error_ == 0) error_ = platform::WriteAll(fd_, bytes, size);
  return error_ == 0;
}

bool FdOutput::Drain() {
  const bool ok = WriteOut(pbase(), static_cast<size_t>(pptr() - pbase()));
  // Once a write has failed the rest is dropped: nobody will read it.
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return ok;
}

FdOutput::int_type FdOutput::overflow(int_type c) {
  // Draining first guarantees a free slot for the character stored below.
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
  // A piece larger than the free space skips the buffer, but only after the buffered bytes have
  // gone out, so the order of output is kept.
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

}  // namespace plugin
