// profile validate, a row of the profile group that also runs without the host.
#pragma once

#include "common/result.h"
#include "plugin/routes.h"

namespace plugin {

// --file|-f: the profile to check.
inline constexpr OptionRow kValidateOptions[] = {
    {"file", "f", OptionRow::kText, "Specify the service profile yaml file('PATH/filename')."},
};

// Checks a YAML or JSON profile against the profile's rules and writes the JSON form of a
// YAML profile beside it.
common::Status profile_validate(const Call& call);

}  // namespace plugin
