// Start-up as the host runs the plug-in: PLUGIN PORT [SendMetadata | words...].
#include "host/plugin.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

#include "fake_rpc_host.h"

namespace {

using rpctest::Answer;
using rpctest::FakeRpcHost;
using rpctest::Request;
namespace gob = host::gob;

// Records what start-up asks of it; its Run makes one host call to prove the connection.
class FakePlugin : public host::Plugin {
 public:
  // Open to the tests, which may change it before start-up asks for it.
  host::PluginMetadata metadata;
  int metadata_calls = 0;
  std::vector<std::vector<std::string>> runs;
  std::string endpoint;

  FakePlugin() {
    metadata.Name = "fake";
    metadata.Version = {1, 0, 0};
    host::Command c;
    c.Name = "kx";
    metadata.Commands = {c};
  }
  host::PluginMetadata GetMetadata() override {
    ++metadata_calls;
    return metadata;
  }
  // The status 7 differs from the 5 of RunWithoutHost and from the 0 and 1 that start-up returns
  // by itself, so a test can tell from the status alone which path was taken.
  int Run(host::CliConnection& cli, const std::vector<std::string>& args) override {
    runs.push_back(args);
    auto e = cli.ApiEndpoint();
    // A failed call is kept as text, so the comparison in the test shows the reason.
    endpoint = e ? *e : "error: " + e.error().text;
    return 7;
  }  // Marks the escape character, so that a test sees which texts went through.
  // Replaces only the escape character and lets other control characters through, so the expected
  // texts below still contain the bell.
  std::string Shown(std::string_view text) const override {
    std::string out;
    for (char c : text) out += c == '\x1b' ? std::string("<ESC>") : std::string(1, c);
    return out;
  }
  int RunWithoutHost(const std::vector<std::string>& argv) override {
    alone.push_back(argv);
    return 5;
  }
  std::vector<std::vector<std::string>> alone;
};

// A host that answers each method as configured.
struct Host {
  // The handler below captures this and reads these settings at each request, so a test can set
  // them after creating the host but before calling Start. They are declared before fake so that
  // they exist before it starts and outlast it on destruction. The captured pointer also means
  // that a Host must stay where it was created.
  bool accept_metadata = true;
  std::string metadata_error;
  bool recent_enough = true;
  FakeRpcHost fake{[this](const Request& r) {
    // A configured error wins over accept_metadata; an empty one means that the call succeeds.
    if (r.method == "CliRpcCmd.SetPluginMetadata" && !metadata_error.empty()) {
      return Answer{rpctest::ErrorResponse(r.method, r.seq, metadata_error)};
    }
    if (r.method == "CliRpcCmd.SetPluginMetadata") {
      return Answer{rpctest::Response(r.method, r.seq, "", gob::BoolType(), gob::Value::Bool(accept_metadata))};
    }
    if (r.method == "CliRpcCmd.IsMinCliVersion") {
      return Answer{rpctest::Response(r.method, r.seq, "", gob::BoolType(), gob::Value::Bool(recent_enough))};
    }
    // Any other method gets this address, which is what the fake plug-in's ApiEndpoint call
    // receives.
    return Answer{rpctest::Response(r.method, r.seq, "", gob::StringType(), gob::Value::String("https://api.test"))};
  }};

  // Gives one line per request in order of arrival, the method and then its rendered argument, as
  // in CliRpcCmd.ApiEndpoint "".
  std::vector<std::string> methods() {
    std::vector<std::string> out;
    for (const auto& r : fake.requests()) out.push_back(r.method + " " + r.arg);
    return out;
  }
  std::string port() { return std::to_string(fake.port()); }
};

struct Outcome {
  int status;
  std::string out;
};

// The argv includes the program name, so the port is its second word. What start-up prints is
// caught in a string instead of going to the terminal.
Outcome Start(const std::vector<std::string>& argv, FakePlugin& plugin) {
  std::ostringstream out;
  int status = host::Start(argv, plugin, out);
  return {status, out.str()};
}

// Without a port first the words are the plug-in's: no metadata, no host, nothing printed here.
TEST(HostStartTest, WithoutAPortThePluginRunsAlone) {
  // 0 and 65536 lie just outside the port range of 1 to 65535; the other second words are signed,
  // mixed, empty, too long or plain words.
  for (const std::vector<std::string>& argv : std::vector<std::vector<std::string>>{
           {}, {"/opt/kx"}, {"/opt/kx", "kx"}, {"/opt/kx", "0"}, {"/opt/kx", "65536"}, {"/opt/kx", "-1"},
           {"/opt/kx", "12a"}, {"/opt/kx", ""}, {"/opt/kx", "1234567"},
           {"/opt/kx", "profile", "validate", "-f", "p.yaml"}}) {
    SCOPED_TRACE(::testing::PrintToString(argv));
    FakePlugin plugin;
    auto r = Start(argv, plugin);
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(r.out, "");
    // The plug-in gets argv whole, program name included, unlike Run, which gets only the words
    // after the port.
    EXPECT_EQ(plugin.alone, std::vector<std::vector<std::string>>{argv});
    EXPECT_EQ(plugin.metadata_calls, 0);
    EXPECT_TRUE(plugin.runs.empty());
  }
}

TEST(HostStartTest, UnreachableHostAfterFiveTries) {
  const std::string port = std::to_string(rpctest::ClosedPort());
  FakePlugin plugin;
  // A steady clock is not moved by changes to the system time, which could break the bounds below.
  auto start = std::chrono::steady_clock::now();
  auto r = Start({"kx", port, "SendMetadata"}, plugin);
  auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "dial tcp 127.0.0.1:" + port + ": connect: connection refused\n");
  EXPECT_GE(elapsed, std::chrono::milliseconds(800));  // four pauses of 200 ms
  // The upper bound leaves room for a slow machine but still catches a much longer wait.
  EXPECT_LT(elapsed, std::chrono::seconds(4));
  // The connection is tried before the plug-in is asked for anything.
  EXPECT_EQ(plugin.metadata_calls, 0);
}

TEST(HostStartTest, MetadataExchange) {
  struct Case {
    const char* name;
    bool accept;
    std::string error;
    Outcome want;
  };
  const Case cases[] = {
      {"accepted", true, "", {0, ""}},
      {"refused", false, "", {1, ""}},
      {"call fails", true, "plugin registry is read-only", {1, "plugin registry is read-only\n"}},
      {"call fails with a terminal sequence", true, "\x1b]0;TITLE\a", {1, "<ESC>]0;TITLE\a\n"}},
  };
  // A refusal gives status 1 with no text, while a failed call also prints its error and a line
  // break. That error passes through the plug-in's Shown first, which is why the last case expects
  // the marked escape character.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Host h;
    h.accept_metadata = c.accept;
    h.metadata_error = c.error;
    FakePlugin plugin;
    auto r = Start({"kx", h.port(), "SendMetadata"}, plugin);
    EXPECT_EQ(r.status, c.want.status);
    EXPECT_EQ(r.out, c.want.out);
    EXPECT_EQ(plugin.metadata_calls, 1);
    EXPECT_TRUE(plugin.runs.empty());
    ASSERT_EQ(h.methods().size(), 1u);
    // Compares the first 44 characters, up to the start of the version, which is enough to show
    // that the plug-in's own record was sent.
    EXPECT_EQ(h.methods()[0].substr(0, 44), "CliRpcCmd.SetPluginMetadata {Name:\"fake\" Ver");
    EXPECT_EQ(h.fake.empty_connections(), 1);  // the port check
  }
}

TEST(HostStartTest, CommandRunGetsTheWordsAfterThePort) {
  // SendMetadata asks for the metadata only when it is the single word after the port; with
  // another word behind it, it is an ordinary command. An empty list still leads to Run, with no
  // arguments.
  const std::vector<std::vector<std::string>> word_lists = {
      {"kx", "setting", "list"}, {}, {"CLI-MESSAGE-UNINSTALL"}, {"SendMetadata", "extra"}};
  for (const auto& words : word_lists) {
    Host h;
    FakePlugin plugin;
    std::vector<std::string> argv = {"kx", h.port()};
    argv.insert(argv.end(), words.begin(), words.end());
    auto r = Start(argv, plugin);
    EXPECT_EQ(r.status, 7);
    EXPECT_EQ(r.out, "");
    // The metadata is read here too, although none is sent to the host.
    EXPECT_EQ(plugin.metadata_calls, 1);
    ASSERT_EQ(plugin.runs.size(), 1u);
    EXPECT_EQ(plugin.runs[0], words);
    EXPECT_EQ(plugin.endpoint, "https://api.test");
    // No minimum version, so no version question: only the plug-in's own call.
    EXPECT_EQ(h.methods(), std::vector<std::string>{"CliRpcCmd.ApiEndpoint \"\""});
  }
}

TEST(HostStartTest, MinimumHostVersionIsAskedWhenSet) {
  struct Case {
    bool recent;
    Outcome want;
    size_t runs;
  };
  const Case cases[] = {
      {true, {7, ""}, 1},
      {false, {1, "Minimum CLI version 6.7.0 is required to run this plugin command\n"}, 0},
  };
  // When the host is too old, start-up prints the required version and returns 1 without calling
  // Run.
  for (const auto& c : cases) {
    Host h;
    h.recent_enough = c.recent;
    FakePlugin plugin;
    // The three numbers reach the host joined by dots, as 6.7.0, and appear the same way in the
    // message.
    plugin.metadata.MinCliVersion = {6, 7, 0};
    auto r = Start({"kx", h.port(), "kx"}, plugin);
    EXPECT_EQ(r.status, c.want.status);
    EXPECT_EQ(r.out, c.want.out);
    EXPECT_EQ(plugin.runs.size(), c.runs);
    ASSERT_FALSE(h.methods().empty());
    // The version question has to be the first request, ahead of any call made by the plug-in's
    // own Run.
    EXPECT_EQ(h.methods()[0], "CliRpcCmd.IsMinCliVersion \"6.7.0\"");
  }
}

}  // namespace
