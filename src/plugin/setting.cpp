// PLACEHOLDER until the setting group is built.
#include "plugin/kx_cli.h"

namespace kx {

Status KestrixCmd::SettingCommand() { return Fail("SettingCommand: not built yet"); }
Status KestrixCmd::SettingHelpFunc() { return Fail("SettingHelpFunc: not built yet"); }
Status KestrixCmd::setting_create() { return Fail("setting_create: not built yet"); }
Status KestrixCmd::setting_update() { return Fail("setting_update: not built yet"); }
Status KestrixCmd::setting_delete() { return Fail("setting_delete: not built yet"); }
Status KestrixCmd::setting_show() { return Fail("setting_show: not built yet"); }
Status KestrixCmd::setting_list() { return Fail("setting_list: not built yet"); }

}  // namespace kx
