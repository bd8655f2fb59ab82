// Local time under zones given as TZ rules (no zone files needed): the fields, the offset with
// its sign and half hours, and the abbreviation, summer time included.
#include "platform/local_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include "support/portable.h"

namespace {

// Sets TZ for the life of the guard and puts the previous value back.
class ZoneGuard {
 public:
  explicit ZoneGuard(const std::string& zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    Set(zone.c_str());
  }
  ~ZoneGuard() { Set(old_ ? old_->c_str() : nullptr); }
  ZoneGuard(const ZoneGuard&) = delete;
  ZoneGuard& operator=(const ZoneGuard&) = delete;

 private:
  static void Set(const char* value) {
#ifdef _WIN32
    _putenv_s("TZ", value != nullptr ? value : "");
#else
    if (value != nullptr) {
      kxtest::SetEnv("TZ", value);
    } else {
      kxtest::UnsetEnv("TZ");
    }
#endif
  }
  std::optional<std::string> old_;
};

TEST(LocalTime, OffsetAndZoneFollowTz) {
  constexpr std::time_t kWinter = 1704164645;  // 2024-01-02 03:04:05 UTC
  constexpr std::time_t kSummer = 1719889445;  // 2024-07-02 03:04:05 UTC
  struct Case {
    const char* tz;
    std::time_t when;
    int hour;
    int minute;
    int mday;
    long offset;
    const char* zone;
  } cases[] = {
      {"UTC0", kWinter, 3, 4, 2, 0, "UTC"},
      {"EST5EDT,M3.2.0,M11.1.0", kWinter, 22, 4, 1, -5 * 3600, "EST"},  // the day before
      {"EST5EDT,M3.2.0,M11.1.0", kSummer, 23, 4, 1, -4 * 3600, "EDT"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", kSummer, 5, 4, 2, 2 * 3600, "CEST"},
      {"IST-5:30", kWinter, 8, 34, 2, 5 * 3600 + 1800, "IST"},
#ifndef _WIN32
      // Windows' C runtime reads TZ only as NAME, offset, NAME, with the US summer-time rules.
      {"<-0330>3:30", kWinter, 23, 34, 1, -(3 * 3600 + 1800), "-0330"},
#endif
  };
  for (const Case& c : cases) {
    ZoneGuard zone(c.tz);
    const std::optional<platform::LocalTime> local = platform::ToLocalTime(c.when);
    ASSERT_TRUE(local.has_value()) << c.tz;
    EXPECT_EQ(c.hour, local->fields.tm_hour) << c.tz;
    EXPECT_EQ(c.minute, local->fields.tm_min) << c.tz;
    EXPECT_EQ(c.mday, local->fields.tm_mday) << c.tz;
    EXPECT_EQ(c.offset, local->utc_offset_seconds) << c.tz;
    EXPECT_EQ(c.zone, local->zone) << c.tz;
  }
}

}  // namespace
