// The rule words of the declarations: each test word (required, url, uri, uuid, eq=V, gt=N)
// is a small check; words joined by "|" form a group that passes when any of them passes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "profile/document.h"

namespace profile {

// Whether `value`, of the given kind, passes a test word or group. A word that is unknown or
// does not apply to the kind fails.
bool PassesRule(std::string_view rule, Kind kind, Slot value, const Document& doc);

// The name a failure shows: the words without their parameters, joined by "|"
// ("eq=dev|eq=stage1" gives "eq|eq").
std::string RuleTag(std::string_view rule);

// 8-4-4-4-12 lower-case hexadecimal digits.
bool IsUuid(std::string_view text);

// Takes the next comma-separated word off the front of `rules`.
std::string_view NextRuleWord(std::string_view& rules);

// A test word's name and its parameter: "eq=dev" gives "eq" and "dev", "url" gives "url" and "".
struct RuleWord {
  std::string_view name;
  std::string_view param;
};
RuleWord SplitRuleWord(std::string_view word);

// The bound of gt=N, or none when N is not a whole decimal number (then gt fails every value).
std::optional<uint64_t> GtBound(std::string_view param);

// Whether omitempty comes before any dive among the words: an absent optional record with
// words passes them only then.
bool OmitemptyBeforeDive(std::string_view rules);

}  // namespace profile
