#include <time.h>

#include "platform/local_time.h"

namespace platform {

std::optional<LocalTime> ToLocalTime(std::time_t seconds) {
  tzset();  // localtime_r need not notice a changed TZ by itself
  LocalTime local;
  if (localtime_r(&seconds, &local.fields) == nullptr) return std::nullopt;
  local.utc_offset_seconds = local.fields.tm_gmtoff;
  if (local.fields.tm_zone != nullptr) local.zone = local.fields.tm_zone;
  return local;
}

}  // namespace platform
