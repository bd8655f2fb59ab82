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
