/*
 * Runs a non-blocking TCP connection to the loopback address under one fixed deadline. Connecting,
 * sending and receiving each try the system call first and wait in AwaitReady only when it cannot
 * finish at once, then try again. Because the deadline is a point in time kept in the socket, time
 * spent in one operation is gone for the next. The object owns its descriptor, and a moved-from
 * socket holds -1.
 */
#include "host/socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

#include "common/errno_text.h"

namespace host {

namespace {

// Waits until the socket is ready for `events`, each wait taking only the time left before
// the deadline; returns 0, kDeadlinePassed, or the errno of a failed poll.
constexpr int kDeadlinePassed = -1;

int AwaitReady(int fd, short events, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    // The remaining time is computed anew on each pass, so neither a signal nor an early wake-up
    // extends the wait.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return kDeadlinePassed;
    pollfd p{fd, events, 0};
    // The wait is capped at what an int can hold; if poll returns 0 after a capped wait, the loop
    // goes round again.
    int r = poll(&p, 1, static_cast<int>(std::min<int64_t>(left.count(), std::numeric_limits<int>::max())));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return errno;
    // Errors and hang-ups also count as ready; the caller learns the cause from its next system
    // call.
    if (r > 0) return 0;
  }
}

std::string WaitText(int err) { return err == kDeadlinePassed ? "i/o timeout" : common::ErrnoText(err); }

}  // namespace

common::Result<Socket> Socket::Connect(uint16_t port, std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  std::string peer = "127.0.0.1:" + std::to_string(port);
  auto fail = [&](const std::string& op, int err) { return common::Error{"dial tcp " + peer + ": " + op + ": " + WaitText(err)}; };
  // The socket stays non-blocking: every operation waits in poll, for the time left.
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return fail("socket", errno);
  // From here the object owns the descriptor, so each return below closes it on failure. The peer
  // text is copied, as fail still refers to the local one.
  Socket sock(fd, peer, deadline);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int err = 0;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    err = errno;
    // In both cases the connection attempt goes on in the background, and calling connect again
    // would be wrong; the socket turns writable when the attempt ends.
    if (err == EINPROGRESS || err == EINTR) {
      err = AwaitReady(fd, POLLOUT, deadline);
      socklen_t len = sizeof err;
      // Writable does not mean connected: SO_ERROR holds the outcome, 0 or for instance
      // ECONNREFUSED.
      if (err == 0 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
    }
  }
  if (err != 0) return fail("connect", err);
  return sock;
}

Socket::Socket(Socket&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), peer_(std::move(other.peer_)), deadline_(other.deadline_) {}

Socket& Socket::operator=(Socket&& other) noexcept {
  if (this != &other) {
    // The descriptor held so far is closed before the new one is taken over, or it would leak.
    if (fd_ >= 0) close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    peer_ = std::move(other.peer_);
    deadline_ = other.deadline_;
  }
  return *this;
}

Socket::~Socket() {
  if (fd_ >= 0) close(fd_);
}

common::Status Socket::SendAll(std::string_view data) {
  while (!data.empty()) {
    ssize_t n = send(fd_, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved at once, since later calls may overwrite errno.
      int err = errno;
      if (err == EAGAIN || err == EWOULDBLOCK) err = AwaitReady(fd_, POLLOUT, deadline_);
      if (err == 0) continue;
      return common::Fail("write tcp " + peer_ + ": " + WaitText(err));
    }
    // The kernel may take only part: of 10000 bytes it accepts 6000, and the loop goes on with the
    // other 4000.
    data.remove_prefix(static_cast<size_t>(n));
  }
  return std::nullopt;
}

common::Result<size_t> Socket::Receive(char* buffer, size_t size) {
  for (;;) {
    ssize_t n = recv(fd_, buffer, size, MSG_DONTWAIT);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno == EINTR) continue;
    int err = errno;
    if (err == EAGAIN || err == EWOULDBLOCK) err = AwaitReady(fd_, POLLIN, deadline_);
    if (err == 0) continue;
    return common::Error{"read tcp " + peer_ + ": " + WaitText(err)};
  }
}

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
