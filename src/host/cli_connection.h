// The questions the plug-in may put to the cf host, behind an interface so that commands can
// be tested with a fake host.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/result.h"

namespace host {

// Only the members the plug-in reads travel into these records.
struct Org {
  std::string Guid;
  std::string Name;
};

struct Space {
  std::string Guid;
  std::string Name;
};

struct VersionType {
  int64_t Major = 0;
  int64_t Minor = 0;
  int64_t Build = 0;
};

struct Usage {
  std::string Usage;
  std::map<std::string, std::string> Options;
};

struct Command {
  std::string Name;
  std::string Alias;
  std::string HelpText;
  host::Usage UsageDetails;
};

struct PluginMetadata {
  std::string Name;
  VersionType Version;
  VersionType MinCliVersion;
  std::vector<Command> Commands;
};

class CliConnection {
 public:
  virtual ~CliConnection() = default;

  virtual common::Result<bool> SetPluginMetadata(const PluginMetadata& metadata) = 0;
  virtual common::Result<std::string> ApiEndpoint() = 0;
  virtual common::Result<bool> IsLoggedIn() = 0;
  virtual common::Result<Org> GetCurrentOrg() = 0;
  virtual common::Result<Space> GetCurrentSpace() = 0;
  virtual common::Result<std::string> AccessToken() = 0;
  // The host's space lookup by name; fails when the host knows no such space.
  virtual common::Result<Space> GetSpace(const std::string& name) = 0;
};

class RpcClient;

// The real host: every call is one net/rpc call on a connection of its own to 127.0.0.1:PORT.
// All the calls of one connection object share one time limit (RpcClient::kDefaultTimeout
// unless given), counted from the first call's connect.
class RpcCliConnection : public CliConnection {
 public:
  explicit RpcCliConnection(uint16_t port);
  RpcCliConnection(uint16_t port, std::chrono::milliseconds timeout);
  ~RpcCliConnection() override;

  common::Result<bool> SetPluginMetadata(const PluginMetadata& metadata) override;
  common::Result<std::string> ApiEndpoint() override;
  common::Result<bool> IsLoggedIn() override;
  common::Result<Org> GetCurrentOrg() override;
  common::Result<Space> GetCurrentSpace() override;
  common::Result<std::string> AccessToken() override;
  common::Result<Space> GetSpace(const std::string& name) override;
  // Whether the host is at least version "M.m.b".
  common::Result<bool> IsMinCliVersion(const std::string& version);

 private:
  std::unique_ptr<RpcClient> rpc_;
};

}  // namespace host
