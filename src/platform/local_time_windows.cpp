#include <time.h>

#include <cctype>
#include <cstdlib>
#include <string>

#include "platform/local_time.h"

namespace platform {
namespace {

// The zone names of a TZ value in the C runtime's form (NAME, offset, summer NAME: "EST5EDT"),
// read here rather than from _tzname, which keeps at most three letters of each (Wine's two).
// Empty names when TZ is not of that form.
void NamesFromTz(std::string& standard, std::string& summer) {
  const char* tz = std::getenv("TZ");
  if (tz == nullptr) return;
  const std::string text = tz;
  size_t i = 0;
  auto letters = [&] {
    const size_t start = i;
    while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i]))) ++i;
    return text.substr(start, i - start);
  };
  standard = letters();
  if (standard.size() < 3) {
    standard.clear();
    return;
  }
  while (i < text.size() && (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '+' ||
                             text[i] == '-' || text[i] == ':')) {
    ++i;
  }
  summer = letters();
  if (summer.size() < 3) summer.clear();
}

}  // namespace

std::optional<LocalTime> ToLocalTime(std::time_t seconds) {
  _tzset();  // TZ is read here, not at start only
  LocalTime local;
  if (localtime_s(&local.fields, &seconds) != 0) return std::nullopt;
  // The local fields read as if they were UTC, less the instant, are the offset.
  std::tm copy = local.fields;
  const std::time_t as_utc = _mkgmtime(&copy);
  if (as_utc != static_cast<std::time_t>(-1)) local.utc_offset_seconds = static_cast<long>(as_utc - seconds);
  const bool summer = local.fields.tm_isdst > 0;
  std::string standard_name, summer_name;
  NamesFromTz(standard_name, summer_name);
  std::string zone = summer ? summer_name : standard_name;
  if (zone.empty()) {
    // _tzname, as _tzset left it; msvcrt has no _get_tzname.
    const char* name = _tzname[summer ? 1 : 0];
    zone = name != nullptr ? name : "";
  }
  // Names without a space are abbreviations (TZ's own); the system's are descriptions.
  if (zone.find(' ') == std::string::npos) local.zone = zone;
  return local;
}

}  // namespace platform
