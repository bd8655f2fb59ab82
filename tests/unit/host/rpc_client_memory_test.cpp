// What decoding a host's answer may cost in memory, and what an allocation failure turns into.
// This executable counts every allocation made through operator new, so that a test can read
// the peak a decode reached and can make allocations fail as they would under a memory limit.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "fake_rpc_host.h"
#include "gob_render.h"
#include "host/gob.h"
#include "host/rpc_client.h"
#include "support/counting_new.h"

using kxtest::alloc::g_cap;
using kxtest::alloc::g_live;
using kxtest::alloc::g_peak;
using kxtest::alloc::t_fail_from;

namespace {

namespace gob = host::gob;
using gobtest::I;
using gobtest::Msg;
using gobtest::U;

constexpr size_t kMiB = size_t{1} << 20;
// Far above what any of these streams may cost, far below what the faults used to take.
constexpr size_t kCap = 256 * kMiB;

// Type definitions, written as Go writes them.
std::string StructDef(int64_t id, const std::string& name) {
  return Msg(I(-id) + U(3) + U(1) + U(1) + U(name.size()) + name + U(1) + I(id) + U(0) + U(0) + U(0));
}
std::string SliceDef(int64_t id, int64_t elem) {
  return Msg(I(-id) + U(2) + U(1) + U(2) + I(id) + U(0) + U(1) + I(elem) + U(0) + U(0));
}
std::string MapDef(int64_t id, int64_t key, int64_t elem) {
  return Msg(I(-id) + U(4) + U(1) + U(2) + I(id) + U(0) + U(1) + I(key) + U(1) + I(elem) + U(0) + U(0));
}
// A lone value of type `id` whose encoding is `body`.
std::string Single(int64_t id, const std::string& body) { return Msg(I(id) + U(0) + body); }

constexpr int64_t kIntId = 2;
constexpr int64_t kStringId = 6;

struct Measured {
  common::Result<std::vector<gob::Value>> values;
  size_t peak = 0;  // bytes live at the worst moment, above what was live before
};

Measured DecodeMeasured(const std::string& stream, gob::Limits limits = {}) {
  const size_t base = g_live.load();
  g_peak = base;
  g_cap = base + kCap;
  Measured m{common::Error{""}};
  try {
    m.values = gobtest::DecodeAll(stream, limits);
  } catch (const std::bad_alloc&) {
    m.values = common::Error{"std::bad_alloc escaped from the decoder"};
  }
  g_cap = SIZE_MAX;
  m.peak = g_peak.load() - base;
  return m;
}

// What decoding may cost: its buffer, 16 bytes of values for each byte received, and some
// room for the decoder's own tables; with a wide margin on top.
size_t Allowed(const std::string& stream) { return 20 * stream.size() + 8 * kMiB; }

// Streams whose counts claim more than their bytes hold, or whose values are many and small,
// end in a clear error or decode; either way within the bound.
TEST(HostMemoryTest, HostileCountsStayWithinBound) {
  const std::string empty_struct = StructDef(65, "E") + SliceDef(66, 65);
  std::string nested;
  for (int64_t level = 0; level < 8; ++level) nested += SliceDef(65 + level, level == 0 ? kIntId : 64 + level);
  std::string nested_counts;
  for (int level = 0; level < 8; ++level) nested_counts += U(uint64_t{1} << 40);
  const std::string long_name(64 * 1024, 'N');
  struct Case {
    const char* name;
    std::string stream;
    size_t elements;  // when the stream decodes, the top value's element count
  };
  const Case cases[] = {
      {"slice claiming 2^40 empty structs", empty_struct + Single(66, U(uint64_t{1} << 40) + std::string(kMiB, '\0')),
       0},
      {"eight nested slices, each claiming 2^40", nested + Single(72, nested_counts + std::string(kMiB, '\2')), 0},
      {"map claiming 2^40 entries", MapDef(65, kIntId, kIntId) + Single(65, U(uint64_t{1} << 40) + std::string(kMiB, '\2')),
       0},
      {"999,000 empty structs in 1 MB", empty_struct + Single(66, U(999000) + std::string(999000, '\0')), 999000},
      {"10,000 structs of a type with a 64 KiB name",
       StructDef(65, long_name) + SliceDef(66, 65) + Single(66, U(10000) + std::string(10000, '\0')), 10000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Measured m = DecodeMeasured(c.stream);
    if (m.values.ok()) {
      ASSERT_EQ(m.values->size(), 1u);
      EXPECT_EQ((*m.values)[0].items.size(), c.elements);
      EXPECT_NE(c.elements, 0u) << "a stream that claims more than it holds decoded";
    } else {
      EXPECT_EQ(m.values.error().text.rfind("gob: ", 0), 0u) << m.values.error().text;
    }
    EXPECT_LE(m.peak, Allowed(c.stream)) << "stream of " << c.stream.size() << " bytes";
  }
}

// Memory grows with the reply, not faster: per element, a reply sixteen times larger costs
// about what a small one does.
TEST(HostMemoryTest, CostGrowsLinearlyWithTheReply) {
  auto strings = [](size_t n) {
    std::string body = U(n);
    for (size_t i = 0; i < n; ++i) body += U(64) + std::string(64, 's');
    return SliceDef(65, kStringId) + Single(65, body);
  };
  double first_per_element = 0;
  for (size_t n : {4000, 16000, 64000}) {
    SCOPED_TRACE(n);
    const std::string stream = strings(n);
    Measured m = DecodeMeasured(stream);
    ASSERT_TRUE(m.values.ok()) << m.values.error().text;
    ASSERT_EQ((*m.values)[0].items.size(), n);
    EXPECT_LE(m.peak, Allowed(stream));
    double per_element = static_cast<double>(m.peak) / static_cast<double>(n);
    if (first_per_element == 0) first_per_element = per_element;
    EXPECT_LT(per_element, 2 * first_per_element);
    EXPECT_GT(per_element, first_per_element / 2);
  }
}

// The decoder's budget: a reply whose values would take more than allowed ends in an error
// that says so, before the memory is taken.
TEST(HostMemoryTest, BudgetFailsClearly) {
  gob::Limits limits;
  limits.memory_per_byte = 16;
  limits.memory_base = 64 * 1024;
  const std::string stream = SliceDef(65, kIntId) + Single(65, U(100000) + std::string(100000, '\2'));
  Measured m = DecodeMeasured(stream, limits);
  ASSERT_FALSE(m.values.ok());
  EXPECT_EQ(m.values.error().text, "gob: value needs more than " + std::to_string(64 * 1024 + 16 * stream.size()) +
                                       " bytes of memory, the limit for a stream of " +
                                       std::to_string(stream.size()) + " bytes");
  EXPECT_LE(m.peak, 20 * stream.size());
  limits.memory_per_byte = 1000;
  EXPECT_TRUE(DecodeMeasured(stream, limits).values.ok());
}

// An allocation that fails while the decoder or a host call runs becomes an error text.
TEST(HostMemoryTest, AllocationFailureBecomesAnError) {
  const std::string big(2 * kMiB, 'x');
  {
    const std::string stream = Single(kStringId, U(big.size()) + big);
    t_fail_from = kMiB;
    Measured m = DecodeMeasured(stream);
    t_fail_from = 0;
    ASSERT_FALSE(m.values.ok());
    EXPECT_EQ(m.values.error().text, "gob: out of memory");
  }
  const std::string m = "CliRpcCmd.GetSpace";
  rpctest::FakeRpcHost h([&](const rpctest::Request& r) {
    return rpctest::Answer{rpctest::Response(r.method, r.seq, "", gob::StringType(), gob::Value::String(big))};
  });
  struct Case {
    const char* name;
    std::string arg;
    std::string error;
  };
  const Case cases[] = {
      {"while reading the reply", "dev", "cf host call " + m + ": reading the reply: gob: out of memory"},
      {"while writing the request", big, "cf host call " + m + ": out of memory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host::RpcClient client(h.port());
    gob::Value arg = gob::Value::String(c.arg);
    common::Result<gob::Value> reply = common::Error{""};
    t_fail_from = kMiB;
    try {
      reply = client.Call(m, gob::StringType(), arg);
    } catch (const std::bad_alloc&) {
      reply = common::Error{"std::bad_alloc escaped from the call"};
    }
    t_fail_from = 0;
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error().text, c.error);
  }
}

}  // namespace
