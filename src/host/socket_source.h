// Reading gob bytes from the connection to the host (platform::Socket).
#pragma once

#include <cstddef>

#include "common/result.h"
#include "host/gob_decoder.h"
#include "platform/socket.h"

namespace host {

using platform::Socket;

// The receiving side of a socket as a source of gob bytes. The decoder asks for a few bytes
// at a time; reading ahead into a buffer saves a system call for each of them.
class SocketSource : public gob::ByteSource {
 public:
  explicit SocketSource(Socket& socket) : socket_(socket) {}
  common::Result<size_t> Read(char* buffer, size_t size) override;

 private:
  Socket& socket_;
  char buffer_[4096];
  size_t begin_ = 0;
  size_t end_ = 0;
};

}  // namespace host
