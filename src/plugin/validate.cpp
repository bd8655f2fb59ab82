// PLACEHOLDER until the validate group is built.
#include "plugin/kx_cli.h"

namespace kx {

Status KestrixCmd::profile_validate() { return Fail("profile_validate: not built yet"); }

}  // namespace kx
