// Local time of 100,000 rows (profile list shows one a row): platform::ToLocalTime beside the
// plain way, tzset and localtime_r for every row. Prints milliseconds for each.
#include <time.h>

#include <chrono>
#include <cstdio>

#include "platform/local_time.h"

int main() {
  constexpr int kRows = 100000;
  using Clock = std::chrono::steady_clock;
  auto ms = [](Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
  };
  long shown = 0;
  const auto t0 = Clock::now();
  for (int i = 0; i < kRows; ++i) shown += platform::ToLocalTime(1700000000 + i).has_value();
  const auto t1 = Clock::now();
  for (int i = 0; i < kRows; ++i) {
    tzset();
    const time_t seconds = 1700000000 + i;
    struct tm fields {};
    shown += localtime_r(&seconds, &fields) != nullptr;
  }
  const auto t2 = Clock::now();
  std::printf("%d rows: ToLocalTime %.1f ms, tzset + localtime_r each row %.1f ms (%ld shown)\n", kRows,
              ms(t0, t1), ms(t1, t2), shown);
}
