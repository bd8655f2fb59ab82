// The profile group's rows beyond its listing: check and schema (which also run without the
// host) and diff. Documented in the README and kx --help.
#pragma once

#include <optional>
#include <string>

#include "common/result.h"
#include "plugin/routes.h"
#include "profile/check.h"

namespace plugin {

// --file|-f, --exit-code. Like every row that reads, diff and check also take --output.
inline constexpr OptionRow kDiffOptions[] = {
    {"file", "f", OptionRow::kText, "Specify the service profile file, yaml or json ('PATH/filename')."},
    {"exit-code", "", OptionRow::kSwitch, "End with status 1 when there are differences."},
};

// The reader a profile file takes, by the ending of its name (letter case ignored): .yaml or
// .json, else none. Each command words its own refusal.
std::optional<profile::Format> FormatOf(const std::string& path);

// Checks each profile named (the words after the options) as validate does, writing nothing;
// lists every failure at its place.
common::Status profile_check(const Call& call);

// Prints the JSON Schema of a profile.
common::Status profile_schema(const Call& call);

// Shows how a profile differs from the registered upstream service of its name.
common::Status profile_diff(const Call& call);

}  // namespace plugin
