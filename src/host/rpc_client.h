// One net/rpc call to the host over a connection of its own: request header and argument
// out, response header and reply back, all as gob.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "common/result.h"
#include "host/gob.h"

namespace host {

// The bytes a net/rpc client sends for one call on a fresh connection: the request header
// {ServiceMethod, Seq} and the argument, as one gob stream.
common::Result<std::string> EncodeRequest(const std::string& method, uint64_t seq, const gob::TypePtr& arg_type,
                                      const gob::Value& arg);

class RpcClient {
 public:
  // Time limit for all the calls made through one client together, from the first call's
  // connect to the last reply's last byte: a host that answers each call just in time must
  // not hold a run for a multiple of it. Long enough never to be reached in normal use.
  static constexpr std::chrono::milliseconds kDefaultTimeout{60000};

  explicit RpcClient(uint16_t port, std::chrono::milliseconds timeout = kDefaultTimeout)
      : port_(port), timeout_(timeout) {}

  // Calls `method` (e.g. "CliRpcCmd.ApiEndpoint") with the argument and returns the reply.
  // The host's own error text comes back unchanged as the error, marked as answered; every
  // other failure (connecting, sending, reading, time) is not.
  common::Result<gob::Value> Call(const std::string& method, const gob::TypePtr& arg_type, const gob::Value& arg);

 private:
  common::Result<gob::Value> Exchange(const std::string& method, const gob::TypePtr& arg_type, const gob::Value& arg);

  uint16_t port_;
  std::chrono::milliseconds timeout_;
  // Set by the first call; every later call waits only for what is left of it.
  std::optional<std::chrono::steady_clock::time_point> deadline_;
  uint64_t seq_ = 0;
};

}  // namespace host
