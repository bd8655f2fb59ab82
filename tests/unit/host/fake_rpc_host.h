// An in-process stand-in for the host's net/rpc service on 127.0.0.1, for the RPC client,
// connection and start-up tests. Each connection carries one call, as with the real host.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "gob_render.h"
#include "host/gob.h"

namespace rpctest {

namespace gob = host::gob;

// What the fake host read from one connection.
struct Request {
  std::string method;
  uint64_t seq = 0;
  std::string arg;  // the argument, rendered as gob_render.h does
};

// The bytes to send back; with hang set, the host keeps the connection open after them until
// it shuts down; with trickle set, it sends them one at a time, that far apart.
struct Answer {
  std::string bytes;
  bool hang = false;
  std::chrono::milliseconds trickle{0};
};

// A response stream: the header {ServiceMethod, Seq, Error} and the reply, written by our
// encoder (whose output Go reads: see gob_encoder_test.cpp).
inline std::string Response(const std::string& method, uint64_t seq, const std::string& error,
                            const gob::TypePtr& type, const gob::Value& reply) {
  static const gob::TypePtr header_type = gob::StructType(
      "Response", {{"ServiceMethod", gob::StringType()}, {"Seq", gob::UintType()}, {"Error", gob::StringType()}});
  gob::Value header = gob::Value::StructOf("Response");
  header.With("ServiceMethod", gob::Value::String(method))
      .With("Seq", gob::Value::Uint(seq))
      .With("Error", gob::Value::String(error));
  gob::Encoder encoder;
  std::string out;
  // A reply the encoder refuses is a mistake in the test itself, not a stream to send.
  EXPECT_TRUE(encoder.Encode(header_type, header, out).ok());
  EXPECT_TRUE(encoder.Encode(type, reply, out).ok());
  return out;
}

// The body net/rpc sends after an error: an empty struct.
inline std::string ErrorResponse(const std::string& method, uint64_t seq, const std::string& error) {
  static const gob::TypePtr empty = gob::StructType("", {});
  return Response(method, seq, error, empty, gob::Value::StructOf(""));
}

#ifdef _WIN32
using SocketFd = SOCKET;
constexpr SocketFd kNoSocket = INVALID_SOCKET;
constexpr int kNoSigPipe = 0;  // Winsock raises no signal on a closed peer
inline void CloseSocket(SocketFd fd) { closesocket(fd); }
// Winsock needs starting once per process; the plug-in's own sockets start it too.
inline void StartSockets() {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  (void)started;
}
#else
using SocketFd = int;
constexpr SocketFd kNoSocket = -1;
constexpr int kNoSigPipe = MSG_NOSIGNAL;
inline void CloseSocket(SocketFd fd) { close(fd); }
inline void StartSockets() {}
#endif

class FdSource : public gob::ByteSource {
 public:
  explicit FdSource(SocketFd fd) : fd_(fd) {}
  common::Result<size_t> Read(char* buffer, size_t size) override {
    const auto n = recv(fd_, buffer, static_cast<int>(size), 0);
    if (n < 0) return common::Error{"recv failed"};
    return static_cast<size_t>(n);
  }

 private:
  SocketFd fd_;
};

class FakeRpcHost {
 public:
  using Handler = std::function<Answer(const Request&)>;

  explicit FakeRpcHost(Handler handler) : handler_(std::move(handler)) {
    StartSockets();
#ifdef _WIN32
    listen_fd_ = socket(AF_INET, SOCK_STREAM, 0);
#else
    listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
#endif
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(listen_fd_, 16) != 0 ||
        getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      return;
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }

  ~FakeRpcHost() {
    stopping_ = true;
#ifdef _WIN32
    // Shutting a listening socket down does not wake accept on Windows; closing it does.
    CloseSocket(listen_fd_);
    if (thread_.joinable()) thread_.join();
#else
    shutdown(listen_fd_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    close(listen_fd_);
#endif
  }

  uint16_t port() const { return port_; }

  std::vector<Request> requests() {
    std::lock_guard<std::mutex> lock(mu_);
    return requests_;
  }

  // Connections that carried no request at all (the start-up's port check).
  int empty_connections() const { return empty_connections_; }

 private:
  void Serve() {
    for (;;) {
      SocketFd fd = accept(listen_fd_, nullptr, nullptr);
      if (fd == kNoSocket) return;  // shut down
      Handle(fd);
      CloseSocket(fd);
    }
  }

  void Handle(SocketFd fd) {
    FdSource source(fd);
    gob::Decoder decoder(source);
    auto header = decoder.Decode();
    if (!header) {
      ++empty_connections_;
      return;
    }
    auto arg = decoder.Decode();
    Request r;
    if (const auto* m = header->Field("ServiceMethod")) r.method = m->bytes;
    if (const auto* s = header->Field("Seq")) r.seq = s->unsigned_integer;
    r.arg = arg ? gobtest::Render(*arg) : "error: " + arg.error().text;
    {
      std::lock_guard<std::mutex> lock(mu_);
      requests_.push_back(r);
    }
    Answer answer = handler_(r);
    size_t sent = 0;
    while (sent < answer.bytes.size() && !stopping_) {
      size_t chunk = answer.bytes.size() - sent;
      if (answer.trickle.count() > 0) {
        if (sent > 0) std::this_thread::sleep_for(answer.trickle);
        chunk = 1;
      }
      const auto n = send(fd, answer.bytes.data() + sent, static_cast<int>(chunk), kNoSigPipe);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    while (answer.hang && !stopping_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  Handler handler_;
  SocketFd listen_fd_ = kNoSocket;
  uint16_t port_ = 0;
  std::thread thread_;
  std::mutex mu_;
  std::vector<Request> requests_;
  std::atomic<int> empty_connections_{0};
  std::atomic<bool> stopping_{false};
};

// A port where nothing listens (bound, then closed).
inline uint16_t ClosedPort() {
  StartSockets();
  SocketFd fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  bind(fd, reinterpret_cast<sockaddr*>(&addr), len);
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  CloseSocket(fd);
  return ntohs(addr.sin_port);
}

}  // namespace rpctest
