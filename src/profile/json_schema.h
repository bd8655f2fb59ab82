// The JSON Schema of the profile document, made from the record declarations and their rule
// words, so that what an editor checks and what validation checks cannot drift apart.
#pragma once

#include <string>
#include <string_view>

#include "profile/schema.h"

namespace profile {

// The schema (draft 2020-12) of documents whose root record is `root`, as indented JSON.
// `version` is the program's version, written into "$id" and the description.
std::string JsonSchema(std::string_view version, const RecordType& root = ProfileType());

// Whether the empty value of a member (empty text, 0, an absent list or record) passes its
// rule words: when it does not, the member is required and may not be null.
bool EmptyPasses(Kind kind, std::string_view rules);

}  // namespace profile
