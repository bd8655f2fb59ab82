// Checking a profile as validate does, but reporting each failure with its place in the
// text, for `profile check`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "profile/document.h"

namespace profile {

enum class Format : uint8_t { kYaml, kJson };

// One failure of a checked profile: where it stands, the message validate gives for it, and
// for a failed rule its field (the failure's path) and the rule's name; both are empty for a
// failure to read the text.
struct Finding {
  Mark mark;
  std::string message;
  std::string field;
  std::string rule;
};

// Reads the text with the reader of its format and applies the rules; no findings: it passes.
std::vector<Finding> CheckProfile(std::string bytes, Format format);

}  // namespace profile
