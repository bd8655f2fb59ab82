// Replaces operator new and delete for the whole test executable so that a test can read what
// its code allocated (live bytes, their peak, every byte ever asked for) and can make
// allocations fail as they would under a memory limit. Include it in one source file of an
// executable only: the replacements are ordinary definitions, as the language requires.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace kxtest::alloc {

inline std::atomic<size_t> g_live{0};
inline std::atomic<size_t> g_peak{0};
// All bytes asked for since the start, freed or not: the work of copying shows here.
inline std::atomic<size_t> g_total{0};
// Live bytes beyond this fail, as under `ulimit -v`.
inline std::atomic<size_t> g_cap{SIZE_MAX};
// The next allocation of at least this many bytes on this thread fails (0: none does).
inline thread_local size_t t_fail_from = 0;
// This thread may make this many more allocations; every one after them fails, as under a
// limit that has been reached (SIZE_MAX: no such limit).
inline thread_local size_t t_allowed = SIZE_MAX;

inline constexpr size_t kHeader = alignof(std::max_align_t);

inline void* Allocate(size_t n) {
  if (t_allowed != SIZE_MAX) {
    if (t_allowed == 0) throw std::bad_alloc();
    --t_allowed;
  }
  if (t_fail_from != 0 && n >= t_fail_from) {
    t_fail_from = 0;
    throw std::bad_alloc();
  }
  size_t now = g_live.fetch_add(n) + n;
  if (now > g_cap.load()) {
    g_live.fetch_sub(n);
    throw std::bad_alloc();
  }
  g_total.fetch_add(n);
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

inline void Release(void* p) noexcept {
  if (!p) return;
  char* block = static_cast<char*>(p) - kHeader;
  g_live.fetch_sub(*reinterpret_cast<size_t*>(block));
  std::free(block);
}

}  // namespace kxtest::alloc

void* operator new(size_t n) { return kxtest::alloc::Allocate(n); }
void* operator new[](size_t n) { return kxtest::alloc::Allocate(n); }
void operator delete(void* p) noexcept { kxtest::alloc::Release(p); }
void operator delete[](void* p) noexcept { kxtest::alloc::Release(p); }
void operator delete(void* p, size_t) noexcept { kxtest::alloc::Release(p); }
void operator delete[](void* p, size_t) noexcept { kxtest::alloc::Release(p); }
// The forms that return null instead of throwing (new (std::nothrow)) go through the same
// counts, so that every block is released by the delete that matches how it was made.
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  try {
    return kxtest::alloc::Allocate(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](size_t n, const std::nothrow_t& tag) noexcept { return operator new(n, tag); }
void operator delete(void* p, const std::nothrow_t&) noexcept { kxtest::alloc::Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { kxtest::alloc::Release(p); }
