// The url, uri and uuid rule words, and the rule-word splitting, on any text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "profile/rules.h"
#include "profile/urls.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const bool url = profile::IsUrl(text);
  const bool uri = profile::IsUri(text);
  // A reference with a scheme is a reference.
  if (url && !uri) __builtin_trap();
  (void)profile::IsUuid(text);

  std::string_view rules = text;
  size_t words = 0;
  while (!rules.empty()) {
    const size_t before = rules.size();
    (void)profile::NextRuleWord(rules);
    if (rules.size() >= before || ++words > size) __builtin_trap();  // each word moves on
  }
  (void)profile::RuleTag(text);
  return 0;
}
