// profile validate on a JSON profile: read and check the rules; and the JSON form written
// from what was read must read again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "profile/document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  common::Result<profile::Document> document = profile::ReadJson(bytes);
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
