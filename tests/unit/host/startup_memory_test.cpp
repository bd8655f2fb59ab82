// Start-up when memory runs out: at whichever allocation it happens, the process ends with the
// memory message and status 1, never with an exception that nothing catches. This executable
// replaces operator new, so that each allocation in turn can be made the first to fail.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <new>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "fake_rpc_host.h"
#include "host/startup.h"
#include "support/counting_new.h"

using kxtest::alloc::t_allowed;

namespace {

using rpctest::Answer;
using rpctest::FakeRpcHost;
using rpctest::Request;
namespace gob = host::gob;

// Output into a fixed array: writing it allocates nothing, as the real stdout buffer.
class FixedOutput : public std::streambuf {
 public:
  FixedOutput() { setp(bytes_.data(), bytes_.data() + bytes_.size()); }
  std::string text() const { return std::string(pbase(), pptr()); }

 private:
  std::array<char, 4096> bytes_;
};

// A plug-in whose every step allocates, as the real one does.
class AllocatingPlugin : public host::Plugin {
 public:
  explicit AllocatingPlugin(bool wants_version) : wants_version_(wants_version) {}
  host::PluginMetadata GetMetadata() override {
    host::PluginMetadata metadata;
    metadata.Name = "a plug-in name longer than any short string";
    metadata.Version = {1, 2, 3};
    if (wants_version_) metadata.MinCliVersion = {6, 53, 0};
    host::Command command;
    command.Name = "kx";
    command.HelpText = "a help text longer than any short string";
    metadata.Commands.push_back(command);
    return metadata;
  }
  int Run(host::CliConnection& cli, const std::vector<std::string>& args) override {
    std::vector<std::string> kept(args);
    (void)cli.ApiEndpoint();
    return 7;
  }
  int RunWithoutHost(const std::vector<std::string>& argv) override {
    std::vector<std::string> kept(argv);
    return 5;
  }
  std::string Shown(std::string_view text) const override { return std::string(text); }

 private:
  bool wants_version_;
};

TEST(HostStartMemoryTest, EachFailedAllocationEndsWithTheMemoryMessage) {
  FakeRpcHost fake{[](const Request& r) {
    if (r.method == "CliRpcCmd.SetPluginMetadata" || r.method == "CliRpcCmd.IsMinCliVersion") {
      return Answer{rpctest::Response(r.method, r.seq, "", gob::BoolType(), gob::Value::Bool(true))};
    }
    return Answer{rpctest::Response(r.method, r.seq, "", gob::StringType(), gob::Value::String("https://api.test"))};
  }};
  const std::string port = std::to_string(fake.port());
  struct Case {
    const char* name;
    std::vector<std::string> argv;
    bool wants_version;
    int status;  // with memory enough
  };
  const Case cases[] = {
      {"metadata", {"kx", port, "SendMetadata"}, false, 0},
      {"command", {"kx", port, "setting", "list"}, false, 7},
      {"command after the version check", {"kx", port, "setting", "list"}, true, 7},
      {"without the host", {"kx", "profile", "validate", "-f", "p.yaml"}, false, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AllocatingPlugin plugin(c.wants_version);
    size_t allowed = 0;
    for (;; ++allowed) {
      ASSERT_LT(allowed, 100000u) << "start-up never got through";
      FixedOutput buffer;
      std::ostream out(&buffer);
      int status = 0;
      t_allowed = allowed;
      try {
        status = host::Start(c.argv, plugin, out);
      } catch (const std::bad_alloc&) {
        status = -1;
      }
      t_allowed = SIZE_MAX;
      if (status == c.status) {
        EXPECT_EQ(buffer.text(), "");
        break;
      }
      ASSERT_EQ(status, 1) << "with " << allowed << " allocations allowed";
      ASSERT_EQ(buffer.text(), "Not enough memory to complete the command\n") << "with " << allowed << " allocations";
    }
    EXPECT_GT(allowed, 0u);
  }
}

}  // namespace
