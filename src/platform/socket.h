// A TCP connection to a port on the loopback address, with a deadline so that a dead or
// dawdling peer cannot keep the plug-in waiting for ever.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "common/result.h"

namespace platform {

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
  // The system's handle: a descriptor, or a Winsock SOCKET; kNone when there is none.
  using Handle = intptr_t;
  static constexpr Handle kNone = -1;
  Socket(Handle handle, std::string peer, Clock::time_point deadline)
      : handle_(handle), peer_(std::move(peer)), deadline_(deadline) {}
  void Close();

  Handle handle_ = kNone;
  std::string peer_;  // "127.0.0.1:PORT", for error texts
  Clock::time_point deadline_;
};

// Whether a socket made elsewhere (by libcurl: a descriptor, or a Winsock SOCKET) is connected
// to its peer, that is, its TCP handshake is done.
bool IsConnectedSocket(intptr_t handle);

}  // namespace platform
