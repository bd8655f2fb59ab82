// A TCP connection to the host's port on the loopback address, with a deadline so that a dead
// or dawdling host cannot keep the plug-in waiting for ever.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "common/result.h"
#include "host/gob_decoder.h"

namespace host {

class Socket {
 public:
  // Connects to 127.0.0.1:port. The time-out bounds the socket's whole use: connecting and
  // every later send and receive together. Error texts read like Go's ("dial tcp 127.0.0.1:PORT: ...").
  static common::Result<Socket> Connect(uint16_t port, std::chrono::milliseconds timeout);

  Socket(Socket&& other) noexcept;
  Socket& operator=(Socket&& other) noexcept;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket();

  // Sends every byte (never raises SIGPIPE).
  common::Status SendAll(std::string_view data);
  // Reads what is there, up to `size` bytes; 0 at the end of the stream.
  common::Result<size_t> Receive(char* buffer, size_t size);

 private:
  using Clock = std::chrono::steady_clock;
  Socket(int fd, std::string peer, Clock::time_point deadline) : fd_(fd), peer_(std::move(peer)), deadline_(deadline) {}
  int fd_ = -1;
  std::string peer_;  // "127.0.0.1:PORT", for error texts
  Clock::time_point deadline_;
};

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
