// PLACEHOLDER until the loglevel group is built.
#include "plugin/kx_cli.h"

namespace kx {

Status KestrixCmd::LoglevelCommand() { return Fail("LoglevelCommand: not built yet"); }
Status KestrixCmd::LoglevelHelpFunc() { return Fail("LoglevelHelpFunc: not built yet"); }
Status KestrixCmd::loglevel_set() { return Fail("loglevel_set: not built yet"); }
Status KestrixCmd::loglevel_show() { return Fail("loglevel_show: not built yet"); }

}  // namespace kx
