// The rule words of the declarations: each test word (required, url, uri, uuid, eq=V, gt=N)
// is a small check; words joined by "|" form a group that passes when any of them passes.
#pragma once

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

}  // namespace profile
