// profile schema: the JSON Schema of the profile document, for editors and pipelines.
#include "plugin/profile_tools.h"
#include "plugin/version.h"
#include "profile/json_schema.h"

namespace plugin {

using common::Status;

Status profile_schema(const Call& call) {
  call.console.out << profile::JsonSchema(KX_VERSION_STRING);
  return {};
}

}  // namespace plugin
