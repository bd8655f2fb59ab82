/*
 * Runs a loopback TCP connection over non-blocking Winsock sockets, with one deadline bounding the
 * whole exchange. Connecting starts Winsock if need be, fixes the deadline and stores it in the
 * socket. Sending and receiving try the call first, and only on WSAEWOULDBLOCK do they wait in
 * select and try again. Errors come from WSAGetLastError, not errno, and share an int with
 * kDeadlinePassed until WaitText puts them into words.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <limits>
#include <mutex>

#include "platform/socket.h"
#include "platform/text_windows.h"

namespace platform {

namespace {

// Waits until the socket is ready to write (or has failed to connect) or to read, each wait
// taking only the time left before the deadline; returns 0, kDeadlinePassed, or the code of
// a failed select. select, not WSAPoll: older WSAPoll never reports a refused connection.
constexpr int kDeadlinePassed = -1;
enum class Wait { kWrite, kRead };

int AwaitReady(SOCKET s, Wait wait, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    auto left = std::chrono::ceil<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return kDeadlinePassed;
    // At most an hour per select, which keeps the seconds well within a 32-bit long; a longer wait
    // just takes another round. For example, 2.5 s is 2500000 microseconds, split into 2 s and
    // 500000.
    const long long micros = std::min<long long>(left.count(), 1000LL * 1000 * 3600);
    timeval tv{static_cast<long>(micros / 1000000), static_cast<long>(micros % 1000000)};
    fd_set ready;
    fd_set failed;
    // Filled anew each round, since select overwrites the sets with its result.
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET(s, &ready);
    // Winsock reports a failed connect in this set, not among the writable sockets; without it a
    // refused connection would look like a time-out.
    FD_SET(s, &failed);
    const int r = wait == Wait::kWrite ? select(0, nullptr, &ready, &failed, &tv)
                                       : select(0, &ready, nullptr, &failed, &tv);
    if (r == SOCKET_ERROR) return WSAGetLastError();
    if (r > 0) return 0;
  }
}

std::string WaitText(int err) {
  return err == kDeadlinePassed ? "i/o timeout" : WindowsErrorText(static_cast<unsigned long>(err));
}

// Winsock is started once and left running until the process ends.
int StartWinsock() {
  // The initialiser of a local static runs once, even with several threads calling. A failure is
  // kept too: later calls get the same code without another try.
  static int result = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data);
  }();
  return result;
}

}  // namespace

common::Result<Socket> Socket::Connect(uint16_t port, std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  std::string peer = "127.0.0.1:" + std::to_string(port);
  auto fail = [&](const std::string& op, int err) { return common::Error{"dial tcp " + peer + ": " + op + ": " + WaitText(err)}; };
  if (int err = StartWinsock(); err != 0) return fail("socket", err);
  // WSA_FLAG_NO_HANDLE_INHERIT: no program started later inherits the connection.
  SOCKET s = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) return fail("socket", WSAGetLastError());
  // From here sock owns the handle, so the failing returns below close it.
  Socket sock(static_cast<Handle>(s), peer, deadline);
  // The socket stays non-blocking: every operation waits in select, for the time left.
  u_long on = 1;
  if (ioctlsocket(s, FIONBIO, &on) != 0) return fail("socket", WSAGetLastError());
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int err = 0;
  if (connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    err = WSAGetLastError();
    if (err == WSAEWOULDBLOCK) {
      err = AwaitReady(s, Wait::kWrite, deadline);
      int so_error = 0;
      int len = sizeof so_error;
      // The wait also ends when connecting has failed, so SO_ERROR has to tell the outcome: 0, or
      // a code such as WSAECONNREFUSED.
      if (err == 0 && getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&so_error), &len) != 0) {
        so_error = WSAGetLastError();
      }
      if (err == 0) err = so_error;
    }
  }
  if (err != 0) return fail("connect", err);
  return sock;
}

void Socket::Close() {
  if (handle_ != kNone) closesocket(static_cast<SOCKET>(handle_));
  // Marks the socket as empty, so that closing it again, as the destructor does, has no effect.
  handle_ = kNone;
}

common::Status Socket::SendAll(std::string_view data) {
  const SOCKET s = static_cast<SOCKET>(handle_);
  while (!data.empty()) {
    // Winsock takes the length as an int, so longer data goes out in several rounds.
    const int size = static_cast<int>(std::min<size_t>(data.size(), std::numeric_limits<int>::max()));
    const int n = send(s, data.data(), size, 0);
    if (n == SOCKET_ERROR) {
      int err = WSAGetLastError();
      if (err == WSAEWOULDBLOCK) err = AwaitReady(s, Wait::kWrite, deadline_);
      if (err == 0) continue;
      return common::Fail("write tcp " + peer_ + ": " + WaitText(err));
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

common::Result<size_t> Socket::Receive(char* buffer, size_t size) {
  const SOCKET s = static_cast<SOCKET>(handle_);
  // Capping the length is harmless here: the caller has to expect fewer bytes than asked for
  // anyway.
  const int wanted = static_cast<int>(std::min<size_t>(size, std::numeric_limits<int>::max()));
  for (;;) {
    const int n = recv(s, buffer, wanted, 0);
    if (n != SOCKET_ERROR) return static_cast<size_t>(n);
    int err = WSAGetLastError();
    if (err == WSAEWOULDBLOCK) err = AwaitReady(s, Wait::kRead, deadline_);
    // The socket became ready within the deadline, so the read is tried again.
    if (err == 0) continue;
    return common::Error{"read tcp " + peer_ + ": " + WaitText(err)};
  }
}

bool IsConnectedSocket(intptr_t handle) {
  sockaddr_storage peer{};
  int len = sizeof peer;
  // Only success matters, not the address: getpeername fails as long as the socket has no peer.
  return getpeername(static_cast<SOCKET>(handle), reinterpret_cast<sockaddr*>(&peer), &len) == 0;
}

}  // namespace platform
