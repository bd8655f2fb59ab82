// PLACEHOLDER until the trail group is built.
#include "plugin/kx_cli.h"

namespace kx {

Status KestrixCmd::TrailCommand() { return Fail("TrailCommand: not built yet"); }
Status KestrixCmd::trailHelpFunc() { return Fail("trailHelpFunc: not built yet"); }
Status KestrixCmd::trail_send() { return Fail("trail_send: not built yet"); }

}  // namespace kx
