/*
 * Puts each question to the cf host as one call through a shared RpcClient and turns the dynamic
 * gob reply into a typed result. Every method names its CliRpcCmd call, sends one argument
 * together with its gob type, and passes the reply to Shaped with the converter from records that
 * fits it. Nothing is cached, so asking twice calls the host twice.
 */
#include "host/cli_connection.h"

#include "host/records.h"
#include "host/rpc_client.h"

namespace host {

namespace {

// A reply of the wrong shape is reported with the call it answered.
template <class T>
common::Result<T> Shaped(const std::string& method, const common::Result<gob::Value>& reply,
                     common::Result<T> (*convert)(const gob::Value&)) {
  // A failed call goes back untouched, so its answered flag still tells callers whether the host
  // itself refused.
  if (!reply) return reply.error();
  auto value = convert(*reply);
  // The new Error leaves answered false: a reply that can't be read counts as a failed call, not
  // as the host's own answer.
  if (!value) return common::Error{"cf host call " + method + ": " + value.error().text};
  return value;
}

}  // namespace

RpcCliConnection::RpcCliConnection(uint16_t port) : rpc_(std::make_unique<RpcClient>(port)) {}

RpcCliConnection::RpcCliConnection(uint16_t port, std::chrono::milliseconds timeout)
    : rpc_(std::make_unique<RpcClient>(port, timeout)) {}

// Defined here because the header only declares RpcClient, and unique_ptr needs the complete type
// to destroy it.
RpcCliConnection::~RpcCliConnection() = default;

common::Result<bool> RpcCliConnection::SetPluginMetadata(const PluginMetadata& metadata) {
  const std::string method = "CliRpcCmd.SetPluginMetadata";
  // The one call here whose argument is a record, so a type description built to match the
  // metadata goes with it instead of the plain string type.
  auto reply = rpc_->Call(method, records::PluginMetadataType(), records::MetadataValue(metadata));
  return Shaped<bool>(method, reply, records::BoolReply);
}

common::Result<std::string> RpcCliConnection::ApiEndpoint() {
  const std::string method = "CliRpcCmd.ApiEndpoint";
  return Shaped<std::string>(method, rpc_->Call(method, gob::StringType(), gob::Value::String("")),
                             records::StringReply);
}

common::Result<bool> RpcCliConnection::IsLoggedIn() {
  const std::string method = "CliRpcCmd.IsLoggedIn";
  return Shaped<bool>(method, rpc_->Call(method, gob::StringType(), gob::Value::String("")), records::BoolReply);
}

common::Result<Org> RpcCliConnection::GetCurrentOrg() {
  const std::string method = "CliRpcCmd.GetCurrentOrg";
  return Shaped<Org>(method, rpc_->Call(method, gob::StringType(), gob::Value::String("")), records::OrgReply);
}

common::Result<Space> RpcCliConnection::GetCurrentSpace() {
  const std::string method = "CliRpcCmd.GetCurrentSpace";
  return Shaped<Space>(method, rpc_->Call(method, gob::StringType(), gob::Value::String("")),
                       records::SpaceReply);
}

common::Result<std::string> RpcCliConnection::AccessToken() {
  const std::string method = "CliRpcCmd.AccessToken";
  return Shaped<std::string>(method, rpc_->Call(method, gob::StringType(), gob::Value::String("")),
                             records::StringReply);
}

common::Result<Space> RpcCliConnection::GetSpace(const std::string& name) {
  const std::string method = "CliRpcCmd.GetSpace";
  // A lookup by name has a converter of its own; SpaceReply serves only the current space.
  return Shaped<Space>(method, rpc_->Call(method, gob::StringType(), gob::Value::String(name)),
                       records::GetSpaceReply);
}

common::Result<bool> RpcCliConnection::IsMinCliVersion(const std::string& version) {
  const std::string method = "CliRpcCmd.IsMinCliVersion";
  return Shaped<bool>(method, rpc_->Call(method, gob::StringType(), gob::Value::String(version)),
                      records::BoolReply);
}

}  // namespace host
