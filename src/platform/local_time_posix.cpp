#include <time.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/local_time.h"

namespace platform {
namespace {

// localtime_r need not notice a changed TZ by itself, but tzset may look at the zone file
// each time (a table of many rows asks once a row): read the zone again only when TZ changed.
void ReadZoneIfChanged() {
  static std::optional<std::optional<std::string>> seen;
  const char* tz = std::getenv("TZ");
  std::optional<std::string> now = tz ? std::optional<std::string>(tz) : std::nullopt;
  if (seen && *seen == now) return;
  tzset();
  seen = std::move(now);
}

}  // namespace

std::optional<LocalTime> ToLocalTime(std::time_t seconds) {
  ReadZoneIfChanged();
  LocalTime local;
  if (localtime_r(&seconds, &local.fields) == nullptr) return std::nullopt;
  local.utc_offset_seconds = local.fields.tm_gmtoff;
  if (local.fields.tm_zone != nullptr) local.zone = local.fields.tm_zone;
  return local;
}

}  // namespace platform
