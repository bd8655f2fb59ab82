// What a command makes of memory that runs out while it reads the service's answer. This
// executable counts every allocation made through operator new, so that a test can make them
// fail beyond a cap, as they would under `ulimit -v`.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "fakes.h"
#include "plugin/kx_cli.h"

namespace {

std::atomic<size_t> g_live{0};
std::atomic<size_t> g_peak{0};
// Live bytes beyond this fail.
std::atomic<size_t> g_cap{SIZE_MAX};

constexpr size_t kHeader = alignof(std::max_align_t);

void* Allocate(size_t n) {
  size_t now = g_live.fetch_add(n) + n;
  if (now > g_cap.load()) {
    g_live.fetch_sub(n);
    throw std::bad_alloc();
  }
  size_t peak = g_peak.load();
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
  void* block = std::malloc(n + kHeader);
  if (!block) {
    g_live.fetch_sub(n);
    throw std::bad_alloc();
  }
  *static_cast<size_t*>(block) = n;
  return static_cast<char*>(block) + kHeader;
}

void Release(void* p) noexcept {
  if (!p) return;
  char* block = static_cast<char*>(p) - kHeader;
  g_live.fetch_sub(*reinterpret_cast<size_t*>(block));
  std::free(block);
}

}  // namespace

void* operator new(size_t n) { return Allocate(n); }
void* operator new[](size_t n) { return Allocate(n); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, size_t) noexcept { Release(p); }
void operator delete[](void* p, size_t) noexcept { Release(p); }

namespace {

// Output into memory taken before the cap is set, so that writing it costs no allocation.
class FixedBuffer : public std::streambuf {
 public:
  explicit FixedBuffer(size_t size) : data_(size) { Reset(); }
  void Reset() { setp(data_.data(), data_.data() + data_.size()); }
  std::string Text() const { return std::string(pbase(), pptr()); }

 private:
  std::vector<char> data_;
};

struct Outcome {
  int status;
  std::string out;
  size_t peak;  // bytes live at the worst moment, above what was live before
};

Outcome ListUnder(const std::string& answer, size_t cap) {
  static FixedBuffer out_buffer(16 << 20), err_buffer(1 << 20);
  out_buffer.Reset();
  err_buffer.Reset();
  std::ostream out(&out_buffer), err(&err_buffer);
  plugin::Console console(out, err, false);
  kxtest::FakeCli cli;
  kxtest::FakeSender sender;
  sender.answers.push_back(plugin::HttpResponse{200, answer});
  plugin::KestrixCmd cmd(console, sender);
  const std::vector<std::string> args = {"kx", "profile", "list"};
  const size_t base = g_live.load();
  g_peak = base;
  g_cap = cap == SIZE_MAX ? SIZE_MAX : base + cap;
  const int status = cmd.Run(cli, args);
  g_cap = SIZE_MAX;
  return {status, out_buffer.Text(), g_peak.load() - base};
}

size_t CountLines(const std::string& text) {
  size_t n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

// However little memory is left, the list is either shown whole (status 0) or the command
// fails saying memory ran out (status 1); never an empty or shortened table with status 0.
TEST(RequestMemoryTest, AListIsWholeOrAFailure) {
  constexpr size_t kEntries = 5000;
  std::string answer = "{\"data\":[";
  for (size_t i = 0; i < kEntries; ++i) {
    if (i > 0) answer += ',';
    answer += "{\"id\":\"p-" + std::to_string(i) + "\",\"name\":\"profile-" + std::to_string(i) +
              "\",\"request_host\":\"h" + std::to_string(i) + ".example\"}";
  }
  answer += "]}";

  const Outcome whole = ListUnder(answer, SIZE_MAX);
  ASSERT_EQ(whole.status, 0) << whole.out.substr(0, 200);
  ASSERT_EQ(CountLines(whole.out), kEntries + 4);

  const std::string failure = "FAILED\nNot enough memory to complete the command\n";
  int failed = 0;
  for (int percent = 10; percent <= 100; percent += 10) {
    SCOPED_TRACE(std::to_string(percent) + "% of the memory the list needs");
    const Outcome o = ListUnder(answer, whole.peak / 100 * static_cast<size_t>(percent));
    if (o.status == 0) {
      // Compared whole, but reported by size: the tables are thousands of lines long.
      EXPECT_TRUE(o.out == whole.out) << "status 0 with " << CountLines(o.out) << " lines of " << kEntries + 4;
    } else {
      ++failed;
      EXPECT_EQ(o.status, 1);
      ASSERT_GE(o.out.size(), failure.size()) << o.out;
      EXPECT_EQ(o.out.substr(o.out.size() - failure.size()), failure);
    }
  }
  EXPECT_GT(failed, 0) << "no cap was low enough to fail: the test shows nothing";
}

}  // namespace
