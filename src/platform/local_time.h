// Local time as the user's system sees it.
#pragma once

#include <ctime>
#include <optional>
#include <string>

namespace platform {

struct LocalTime {
  std::tm fields{};             // the calendar date and time in the local zone
  long utc_offset_seconds = 0;  // east of UTC is positive
  std::string zone;             // the zone's short name ("CET", "EDT"), or empty when it has none
};

// The instant in the local zone, the TZ variable respected (read again at each call). Nothing
// when the instant has no calendar date here. On Windows the zone is TZ's abbreviation when TZ
// is set; the system's own zone names are long ("W. Europe Standard Time"), so they count as
// no short name, and the caller shows the offset instead, as for a tz zone without one.
std::optional<LocalTime> ToLocalTime(std::time_t seconds);

}  // namespace platform
