// PLACEHOLDER until the profile group is built.
#include "plugin/kx_cli.h"

namespace kx {

Status KestrixCmd::ProfileCommand() { return Fail("ProfileCommand: not built yet"); }
Status KestrixCmd::ProfileHelpFunc() { return Fail("ProfileHelpFunc: not built yet"); }
Status KestrixCmd::profile_create() { return Fail("profile_create: not built yet"); }
Status KestrixCmd::profile_delete() { return Fail("profile_delete: not built yet"); }
Status KestrixCmd::profile_list() { return Fail("profile_list: not built yet"); }
Status KestrixCmd::profile_show() { return Fail("profile_show: not built yet"); }

}  // namespace kx
