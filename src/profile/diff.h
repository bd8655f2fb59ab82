// How a local profile differs from the registered upstream service the service describes,
// member by member as the record declarations know them: a member the service adds that no
// declaration names is not a difference.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "profile/document.h"

namespace profile {

// One member or entry that differs: its path of JSON keys and list positions
// ("endpoints.0.target_urls.0.url"), and its value on each side as compact JSON, empty where
// that side does not have it.
struct Difference {
  std::string path;
  std::string file;
  std::string service;
};

// The differences between `file` and `service`, the service's JSON answer. Empty values
// (empty text, 0, null, an empty list) count as absent on both sides, as the JSON form
// leaves them out. Fails when the answer is not a JSON object.
Result<std::vector<Difference>> Diff(const Document& file, std::string_view service);

}  // namespace profile
