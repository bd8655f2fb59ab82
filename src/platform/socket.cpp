// What a connection does the same way on every system: moving and closing its handle.
#include "platform/socket.h"

#include <utility>

namespace platform {

Socket::Socket(Socket&& other) noexcept
    : handle_(std::exchange(other.handle_, kNone)), peer_(std::move(other.peer_)), deadline_(other.deadline_) {}

Socket& Socket::operator=(Socket&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, kNone);
    peer_ = std::move(other.peer_);
    deadline_ = other.deadline_;
  }
  return *this;
}

Socket::~Socket() { Close(); }

}  // namespace platform
