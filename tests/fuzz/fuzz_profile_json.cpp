// profile validate on a JSON profile: read and check the rules; and the JSON form written
// from what was read must read again; reading with places (profile check) judges the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "profile/document.h"
#include "profile_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const common::Result<profile::Document> document = profile::ReadJson(bytes);
  CheckProfile(document);
  CheckPlaces(std::string(bytes), document, false);
  return 0;
}
