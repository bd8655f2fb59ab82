// One net/rpc call to the host over a connection of its own: request header and argument
// out, response header and reply back, all as gob.
#pragma once

#include <chrono>
#include <cstdint>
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
  // Time limit for a call as a whole, from connecting to the reply's last byte; long enough
  // never to be reached in normal use.
  static constexpr std::chrono::milliseconds kDefaultTimeout{60000};

  explicit RpcClient(uint16_t port, std::chrono::milliseconds timeout = kDefaultTimeout)
      : port_(port), timeout_(timeout) {}

  // Calls `method` (e.g. "CliRpcCmd.ApiEndpoint") with the argument and returns the reply.
  // The host's own error text comes back unchanged as the error.
  common::Result<gob::Value> Call(const std::string& method, const gob::TypePtr& arg_type, const gob::Value& arg);

 private:
  common::Result<gob::Value> Exchange(const std::string& method, const gob::TypePtr& arg_type, const gob::Value& arg);

  uint16_t port_;
  std::chrono::milliseconds timeout_;
  uint64_t seq_ = 0;
};

}  // namespace host
