// One net/rpc call per connection, against an in-process fake host: replies written by Go's
// net/rpc (from data/gob_vectors.txt) and by our encoder, errors, broken and silent hosts.
#include "host/rpc_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "fake_rpc_host.h"
#include "gob_render.h"
#include "host/cli_connection.h"

namespace {

using rpctest::Answer;
using rpctest::FakeRpcHost;
using rpctest::Request;
namespace gob = host::gob;

gob::TypePtr StringT() { return gob::StringType(); }

std::string GoStream(const std::string& name) {
  static const auto vectors = gobtest::ReadVectors();
  return gobtest::FindVector(vectors, name).bytes;
}

// Replies recorded from Go's net/rpc server: the client reads them and sends what Go's
// client sends.
TEST(RpcClientTest, GoServerRepliesAreRead) {
  struct Case {
    const char* stream;
    const char* method;
    std::string reply;
  };
  const Case cases[] = {
      {"rpc_api_endpoint_response", "CliRpcCmd.ApiEndpoint", "\"https://api.example.test\""},
      {"rpc_is_logged_in_false_response", "CliRpcCmd.IsLoggedIn", "false"},
      {"rpc_current_org_response", "CliRpcCmd.GetCurrentOrg",
       "{OrganizationFields:{Guid:\"org-guid-1\" Name:\"my-org\" QuotaDefinition:{Guid:\"quota-guid\" "
       "Name:\"default\" MemoryLimit:i:10240 InstanceMemoryLimit:i:-1 RoutesLimit:i:1000 ServicesLimit:i:100 "
       "NonBasicServicesAllowed:true}}}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    std::string stream = GoStream(c.stream);
    ASSERT_FALSE(stream.empty());
    FakeRpcHost h([&](const Request&) { return Answer{stream}; });
    host::RpcClient client(h.port());
    auto reply = client.Call(c.method, StringT(), gob::Value::String(""));
    ASSERT_TRUE(reply.ok()) << reply.error().text;
    EXPECT_EQ(gobtest::Render(*reply), c.reply);
    ASSERT_EQ(h.requests().size(), 1u);
    EXPECT_EQ(h.requests()[0].method, c.method);
    EXPECT_EQ(h.requests()[0].seq, 0u);
    EXPECT_EQ(h.requests()[0].arg, "\"\"");
  }
}

// Our request is byte for byte what Go's client sends for the same call. (The generator
// captures the calls before it encodes anything else, so Go numbers Request 65, as we do.)
TEST(RpcClientTest, RequestBytesEqualGoClientBytes) {
  auto ours = host::EncodeRequest("CliRpcCmd.ApiEndpoint", 0, StringT(), gob::Value::String(""));
  ASSERT_TRUE(ours.ok()) << ours.error().text;
  EXPECT_EQ(gobtest::Hex(*ours), gobtest::Hex(GoStream("rpc_api_endpoint_request")));
}

TEST(RpcClientTest, SequenceNumbersCountUpPerClient) {
  FakeRpcHost h([](const Request& r) {
    return Answer{rpctest::Response(r.method, r.seq, "", gob::BoolType(), gob::Value::Bool(true))};
  });
  host::RpcClient client(h.port());
  for (int i = 0; i < 3; ++i) {
    auto reply = client.Call("CliRpcCmd.IsLoggedIn", StringT(), gob::Value::String(""));
    ASSERT_TRUE(reply.ok()) << reply.error().text;
  }
  auto requests = h.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[2].seq, 2u);
}

// Every failure names the call; the host's own error text is passed through unchanged.
TEST(RpcClientTest, FailuresHaveClearTexts) {
  const std::string m = "CliRpcCmd.ApiEndpoint";
  const std::string good = rpctest::Response(m, 0, "", StringT(), gob::Value::String("x"));
  // The reply's message is the last five bytes: 04 0c 00 01 78.
  const std::string header_only = good.substr(0, good.size() - 5);
  // The answer's bytes, not an Answer: GCC 12 at -O3 warns falsely (-Wmaybe-uninitialized)
  // about a table whose rows hold a struct with default member initialisers.
  struct Case {
    const char* name;
    std::string answer;
    std::string error;
  };
  const std::string p = "cf host call " + m + ": ";
  const Case cases[] = {
      {"host error, our bytes", rpctest::ErrorResponse(m, 0, "Space dev not found"), "Space dev not found"},
      {"sequence mismatch", rpctest::Response(m, 5, "", StringT(), gob::Value::String("x")),
       p + "the answer carries sequence number 5, expected 0"},
      {"method mismatch", rpctest::Response("CliRpcCmd.Other", 0, "", StringT(), gob::Value::String("x")),
       p + "the answer is for CliRpcCmd.Other"},
      {"closed without an answer", "", p + "the host closed the connection without an answer"},
      {"closed inside the header", good.substr(0, 20),
       p + "reading the response header: gob: stream ends in the middle of a message"},
      {"closed before the reply", header_only, p + "the host closed the connection before the reply"},
      {"closed inside the reply", good.substr(0, good.size() - 1),
       p + "reading the reply: gob: stream ends in the middle of a message"},
      {"header not a struct", GoStream("host_reply_string"), p + "the response header is a string, not a struct"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeRpcHost h([&](const Request&) { return Answer{c.answer}; });
    host::RpcClient client(h.port());
    auto reply = client.Call(m, StringT(), gob::Value::String(""));
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error().text, c.error);
  }

  // Go's own error response, with its empty-struct body.
  FakeRpcHost h([](const Request&) { return Answer{GoStream("rpc_error_response")}; });
  host::RpcClient client(h.port());
  auto reply = client.Call("CliRpcCmd.AccessToken", StringT(), gob::Value::String(""));
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error().text, "Access token has expired: log in again");
}

TEST(RpcClientTest, UnreachableHost) {
  const uint16_t port = rpctest::ClosedPort();
  host::RpcClient client(port);
  auto reply = client.Call("CliRpcCmd.ApiEndpoint", StringT(), gob::Value::String(""));
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error().text, "cf host call CliRpcCmd.ApiEndpoint: dial tcp 127.0.0.1:" + std::to_string(port) +
                                    ": connect: connection refused");
}

// A host that accepts and never answers cannot keep us waiting past the time-out.
TEST(RpcClientTest, SilentHostTimesOut) {
  FakeRpcHost h([](const Request&) { return Answer{"", true}; });
  host::RpcClient client(h.port(), std::chrono::milliseconds(300));
  // The time-out's own text: the call ended because the time ran out, not because the host
  // went away.
  auto reply = client.Call("CliRpcCmd.ApiEndpoint", StringT(), gob::Value::String(""));
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error().text, "cf host call CliRpcCmd.ApiEndpoint: reading the response header: read tcp 127.0.0.1:" +
                                    std::to_string(h.port()) + ": i/o timeout");
}

// The time-out bounds the call as a whole: a host that sends a byte now and then, each well
// within the time-out, still cannot hold us longer.
TEST(RpcClientTest, TricklingHostTimesOut) {
  const std::string m = "CliRpcCmd.ApiEndpoint";
  const std::string answer = rpctest::Response(m, 0, "", StringT(), gob::Value::String("x"));
  FakeRpcHost h([&](const Request&) { return Answer{answer, false, std::chrono::milliseconds(20)}; });
  // A byte every 20 ms: the header (all but the reply's last five bytes) takes over a second.
  ASSERT_GT(answer.size(), 60u);
  // Every byte comes well within 500 ms, so only a limit on the whole call ends it, and it
  // ends before the header is complete.
  host::RpcClient client(h.port(), std::chrono::milliseconds(500));
  auto reply = client.Call(m, StringT(), gob::Value::String(""));
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error().text, "cf host call " + m + ": reading the response header: read tcp 127.0.0.1:" +
                                    std::to_string(h.port()) + ": i/o timeout");

  // The same host, patient enough, is answered in full.
  host::RpcClient patient(h.port(), std::chrono::seconds(30));
  auto full = patient.Call(m, StringT(), gob::Value::String(""));
  ASSERT_TRUE(full.ok()) << full.error().text;
  EXPECT_EQ(gobtest::Render(*full), "\"x\"");
}

// The time limit covers all the calls of one client, not each call: a host that answers each
// call well within the limit still cannot hold a run of six calls longer than the limit.
TEST(RpcClientTest, OneTimeLimitForAllCalls) {
  const std::string m = "CliRpcCmd.ApiEndpoint";
  FakeRpcHost h([&](const Request& r) {
    return Answer{rpctest::Response(m, r.seq, "", StringT(), gob::Value::String("x")), false,
                  std::chrono::milliseconds(5)};
  });
  // About 70 bytes a byte each 5 ms: some 350 ms a call, six calls more than twice the limit.
  ASSERT_GT(rpctest::Response(m, 0, "", StringT(), gob::Value::String("x")).size(), 60u);
  constexpr int kCalls = 6;
  host::RpcClient client(h.port(), std::chrono::milliseconds(800));
  std::vector<common::Result<gob::Value>> replies;
  for (int i = 0; i < kCalls; ++i) replies.push_back(client.Call(m, StringT(), gob::Value::String("")));

  const auto first_failure = std::find_if(replies.begin(), replies.end(), [](const auto& r) { return !r.ok(); });
  ASSERT_NE(first_failure, replies.end()) << "six trickled calls all passed within one limit";
  for (auto r = first_failure; r != replies.end(); ++r) {
    ASSERT_FALSE(r->ok()) << "a call after the limit was spent passed";
    EXPECT_FALSE(r->error().answered);
    EXPECT_NE(r->error().text.find(": i/o timeout"), std::string::npos) << r->error().text;
  }
  // Once nothing is left, a call fails without connecting.
  EXPECT_EQ(replies.back().error().text,
            "cf host call " + m + ": dial tcp 127.0.0.1:" + std::to_string(h.port()) + ": i/o timeout");
  EXPECT_LT(h.requests().size(), static_cast<size_t>(kCalls));

  // The same host and calls, with a limit that the six together stay within, all pass.
  host::RpcClient patient(h.port(), std::chrono::seconds(60));
  for (int i = 0; i < kCalls; ++i) {
    auto reply = patient.Call(m, StringT(), gob::Value::String(""));
    ASSERT_TRUE(reply.ok()) << i << ": " << reply.error().text;
  }
}

}  // namespace
