/*
 * Serves the decoder's small reads from a buffer and refills it only once it is used up; a read
 * may return fewer bytes than asked, and 0 means the stream ended.
 */
#include "host/socket_source.h"

#include <algorithm>
#include <cstring>

namespace host {

common::Result<size_t> SocketSource::Read(char* buffer, size_t size) {
  if (size == 0) return size_t{0};
  if (begin_ == end_) {
    common::Result<size_t> got = socket_.Receive(buffer_, sizeof buffer_);
    if (!got) return got.error();
    begin_ = 0;
    end_ = *got;
    if (end_ == 0) return size_t{0};
  }
  size_t n = std::min(size, end_ - begin_);
  std::memcpy(buffer, buffer_ + begin_, n);
  begin_ += n;
  return n;
}

}  // namespace host
