#include "host/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace host {

namespace {

// Go writes system error texts in lower case ("connection refused"); so do we.
std::string ErrnoText(int err) {
  std::string text = std::strerror(err);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' && !(text.size() > 1 && text[1] >= 'A' && text[1] <= 'Z')) {
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
  return text;
}

bool SetTimeouts(int fd, std::chrono::milliseconds timeout) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  return setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0 &&
         setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) == 0;
}

// Waits for a non-blocking connect to finish; returns 0 or the errno that ended it.
int AwaitConnect(int fd, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return ETIMEDOUT;
    pollfd p{fd, POLLOUT, 0};
    int r = poll(&p, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return errno;
    if (r == 0) return ETIMEDOUT;
    int err = 0;
    socklen_t len = sizeof err;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return errno;
    return err;
  }
}

}  // namespace

kx::Result<Socket> Socket::Connect(uint16_t port, std::chrono::milliseconds timeout) {
  std::string peer = "127.0.0.1:" + std::to_string(port);
  auto fail = [&](const std::string& op, int err) {
    std::string what = err == ETIMEDOUT ? "i/o timeout" : ErrnoText(err);
    return kx::Error{"dial tcp " + peer + ": " + op + ": " + what};
  };
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return fail("socket", errno);
  Socket sock(fd, peer);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int err = 0;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    err = errno;
    if (err == EINPROGRESS || err == EINTR) err = AwaitConnect(fd, timeout);
  }
  if (err != 0) return fail("connect", err);
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 || !SetTimeouts(fd, timeout)) {
    return fail("setup", errno);
  }
  return sock;
}

Socket::Socket(Socket&& other) noexcept : fd_(std::exchange(other.fd_, -1)), peer_(std::move(other.peer_)) {}

Socket& Socket::operator=(Socket&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    peer_ = std::move(other.peer_);
  }
  return *this;
}

Socket::~Socket() {
  if (fd_ >= 0) close(fd_);
}

kx::Status Socket::SendAll(std::string_view data) {
  while (!data.empty()) {
    ssize_t n = send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      bool timed_out = errno == EAGAIN || errno == EWOULDBLOCK;
      return kx::Fail("write tcp " + peer_ + ": " + (timed_out ? "i/o timeout" : ErrnoText(errno)));
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return std::nullopt;
}

kx::Result<size_t> Socket::Receive(char* buffer, size_t size) {
  for (;;) {
    ssize_t n = recv(fd_, buffer, size, 0);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno == EINTR) continue;
    bool timed_out = errno == EAGAIN || errno == EWOULDBLOCK;
    return kx::Error{"read tcp " + peer_ + ": " + (timed_out ? "i/o timeout" : ErrnoText(errno))};
  }
}

kx::Result<size_t> SocketSource::Read(char* buffer, size_t size) {
  if (size == 0) return size_t{0};
  if (begin_ == end_) {
    kx::Result<size_t> got = socket_.Receive(buffer_, sizeof buffer_);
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
