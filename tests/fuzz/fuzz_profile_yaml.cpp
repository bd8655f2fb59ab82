// profile validate on a YAML profile: read, check the rules, write the JSON form. What the
// writer produces must read back through the JSON reader, since profile create sends it; reading
// with places (profile check) judges the same.
#include <cstddef>
#include <cstdint>
#include <string>

#include "profile/document.h"
#include "profile_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  const common::Result<profile::Document> document = profile::ReadYaml(bytes);
  CheckProfile(document);
  CheckPlaces(bytes, document, true);
  return 0;
}
