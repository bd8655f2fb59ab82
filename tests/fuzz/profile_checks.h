// What validate does after reading a profile, with the checks both profile targets make: a
// failure always has a text, and the JSON form written must read again (profile create sends it).
#pragma once

#include <string>

#include "profile/document.h"

inline void CheckProfile(const common::Result<profile::Document>& document) {
  if (!document) {
    if (document.error().text.empty()) __builtin_trap();
    return;
  }
  if (common::Status invalid = profile::Validate(*document); !invalid.ok()) {
    if (invalid.error().text.empty()) __builtin_trap();
  }
  const std::string json = profile::WriteJson(*document);
  if (!profile::ReadJson(json)) __builtin_trap();
}

// Reading with places (profile check) must judge exactly as reading without them, and every
// place a rule failure gets must lie within the text. A reading failure keeps the line its
// message names, which libyaml may put past the end for a construct left open there.
inline void CheckPlaces(const std::string& text, const common::Result<profile::Document>& plain, bool yaml) {
  profile::Marks marks;
  const common::Result<profile::Document> placed =
      yaml ? profile::ReadYaml(text, profile::ProfileType(), &marks) : profile::ReadJson(text, profile::ProfileType(), &marks);
  if (placed.ok() != plain.ok()) __builtin_trap();
  // YAML breaks lines at CR and NEL, LS and PS too, in UTF-8 or UTF-16: any byte that may
  // belong to one counts, which bounds the lines from above. JSON breaks them at LF only.
  size_t lines = 1;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    lines += yaml ? (byte == 0x0A || byte == 0x0D || byte == 0x85 || byte == 0x28 || byte == 0x29 || byte == 0xA8 ||
                     byte == 0xA9)
                  : byte == 0x0A;
  }
  const auto inside = [lines](const profile::Mark& mark) { return mark.line <= lines; };
  if (!placed) {
    if (placed.error().text != plain.error().text || marks.read_failures.empty()) __builtin_trap();
    for (const profile::Located& failure : marks.read_failures) {
      if (failure.message.empty()) __builtin_trap();
    }
    return;
  }
  const common::Status invalid = profile::Validate(*placed);
  std::string joined;
  for (const profile::RuleFailure& v : profile::RuleFailures(*placed, &marks)) {
    if (!inside(v.mark) || v.mark.line == 0) __builtin_trap();
    if (!joined.empty()) joined += '\n';
    joined += v.message;
  }
  if (joined != (invalid.ok() ? std::string() : invalid.error().text)) __builtin_trap();
}
