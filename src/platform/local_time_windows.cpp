#include <time.h>

#include "platform/local_time.h"

namespace platform {

std::optional<LocalTime> ToLocalTime(std::time_t seconds) {
  _tzset();  // TZ is read here, not at start only
  LocalTime local;
  if (localtime_s(&local.fields, &seconds) != 0) return std::nullopt;
  // The local fields read as if they were UTC, less the instant, are the offset.
  std::tm copy = local.fields;
  const std::time_t as_utc = _mkgmtime(&copy);
  if (as_utc != static_cast<std::time_t>(-1)) local.utc_offset_seconds = static_cast<long>(as_utc - seconds);
  // _tzname, as _tzset left it; msvcrt has no _get_tzname.
  const char* name = _tzname[local.fields.tm_isdst > 0 ? 1 : 0];
  // Names without a space are abbreviations (TZ's own); the system's are descriptions.
  const std::string zone = name != nullptr ? name : "";
  if (zone.find(' ') == std::string::npos) local.zone = zone;
  return local;
}

}  // namespace platform
