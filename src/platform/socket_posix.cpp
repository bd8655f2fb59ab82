/*
 * Runs a loopback TCP connection over non-blocking descriptors, with one deadline bounding the
 * whole exchange. Connecting fixes that deadline and stores it in the socket; sending and
 * receiving then try the system call first, and only when it would block do they wait in poll and
 * try again. A wait yields 0, an errno or kDeadlinePassed, and WaitText turns the failures into
 * the tail of the error text.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "common/errno_text.h"
#include "platform/socket.h"

namespace platform {

namespace {

// Waits until the socket is ready for `events`, each wait taking only the time left before
// the deadline; returns 0, kDeadlinePassed, or the errno of a failed poll.
constexpr int kDeadlinePassed = -1;

int AwaitReady(int fd, short events, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    // Rounded up, so that a remainder of 0.3 ms still waits 1 ms; cut to 0 it would count as a
    // time-out too early.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return kDeadlinePassed;
    pollfd p{fd, events, 0};
    // A poll that times out returns 0 and falls through to the next round, where the clock decides
    // whether the deadline has passed.
    int r = poll(&p, 1, static_cast<int>(std::min<int64_t>(left.count(), std::numeric_limits<int>::max())));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return errno;
    // Also reached when poll reports an error or a hang-up: the caller's next call on the socket
    // brings out the actual errno.
    if (r > 0) return 0;
  }
}

std::string WaitText(int err) { return err == kDeadlinePassed ? "i/o timeout" : common::ErrnoText(err); }

// A socket that closes with exec and never blocks; macOS has no flags for that on socket().
int NonBlockingSocket() {
#if defined(SOCK_CLOEXEC) && defined(SOCK_NONBLOCK)
  return socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
#else
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return fd;
  const int flags = fcntl(fd, F_GETFL);
  if (fcntl(fd, F_SETFD, FD_CLOEXEC) != 0 || flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
    // Kept across close, which may change errno; Connect reads it for its error text.
    const int err = errno;
    close(fd);
    errno = err;
    return -1;
  }
#ifdef SO_NOSIGPIPE
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
#endif
  return fd;
#endif
}

#ifdef MSG_NOSIGNAL
constexpr int kSendFlags = MSG_NOSIGNAL | MSG_DONTWAIT;
#else
constexpr int kSendFlags = MSG_DONTWAIT;  // SO_NOSIGPIPE keeps the signal away instead
#endif

}  // namespace

common::Result<Socket> Socket::Connect(uint16_t port, std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  std::string peer = "127.0.0.1:" + std::to_string(port);
  auto fail = [&](const std::string& op, int err) { return common::Error{"dial tcp " + peer + ": " + op + ": " + WaitText(err)}; };
  // The socket stays non-blocking: every operation waits in poll, for the time left.
  int fd = NonBlockingSocket();
  if (fd < 0) return fail("socket", errno);
  // From here sock owns the descriptor, so the failing returns below close it.
  Socket sock(fd, peer, deadline);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int err = 0;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    err = errno;
    // An interrupted connect carries on in the background like one in progress, so it is waited
    // for, not called again.
    if (err == EINPROGRESS || err == EINTR) {
      err = AwaitReady(fd, POLLOUT, deadline);
      socklen_t len = sizeof err;
      // Writable means only that the attempt is over. SO_ERROR tells how it ended and lands in err
      // itself: 0, or a code such as ECONNREFUSED.
      if (err == 0 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
    }
  }
  if (err != 0) return fail("connect", err);
  return sock;
}

void Socket::Close() {
  if (handle_ != kNone) close(static_cast<int>(handle_));
  handle_ = kNone;
}

common::Status Socket::SendAll(std::string_view data) {
  const int fd = static_cast<int>(handle_);
  while (!data.empty()) {
    ssize_t n = send(fd, data.data(), data.size(), kSendFlags);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      if (err == EAGAIN || err == EWOULDBLOCK) err = AwaitReady(fd, POLLOUT, deadline_);
      if (err == 0) continue;
      return common::Fail("write tcp " + peer_ + ": " + WaitText(err));
    }
    // A send may take only part: after 4 of 10 bytes, the loop goes on with the remaining 6.
    data.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

common::Result<size_t> Socket::Receive(char* buffer, size_t size) {
  const int fd = static_cast<int>(handle_);
  for (;;) {
    ssize_t n = recv(fd, buffer, size, MSG_DONTWAIT);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno == EINTR) continue;
    int err = errno;
    // The deadline counts only when nothing is there to read; bytes that have already arrived are
    // returned even after it.
    if (err == EAGAIN || err == EWOULDBLOCK) err = AwaitReady(fd, POLLIN, deadline_);
    if (err == 0) continue;
    return common::Error{"read tcp " + peer_ + ": " + WaitText(err)};
  }
}

bool IsConnectedSocket(intptr_t handle) {
  sockaddr_storage peer{};
  socklen_t len = sizeof peer;
  return getpeername(static_cast<int>(handle), reinterpret_cast<sockaddr*>(&peer), &len) == 0;
}

}  // namespace platform
