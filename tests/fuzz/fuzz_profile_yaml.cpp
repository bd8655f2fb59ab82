// profile validate on a YAML profile: read, check the rules, write the JSON form. What the
// writer produces must read back through the JSON reader, since profile create sends it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "profile/document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  common::Result<profile::Document> document = profile::ReadYaml(std::move(bytes));
  if (!document) {
    if (document.error().text.empty()) __builtin_trap();
    return 0;
  }
  if (common::Status invalid = profile::Validate(*document)) {
    if (invalid->text.empty()) __builtin_trap();
  }
  const std::string json = profile::WriteJson(*document);
  if (!profile::ReadJson(json)) __builtin_trap();
  return 0;
}
