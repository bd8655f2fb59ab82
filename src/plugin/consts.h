// The fixed texts of the plug-in that belong to no command group: the top-level usage, the
// metadata and the messages any command may end with. Each group's texts are in its own file.
#pragma once

#include <string_view>

#include "common/result.h"
#include "plugin/version.h"

namespace plugin {

inline constexpr std::string_view kPluginName = KX_PLUGIN_NAME;
inline constexpr std::string_view kCommandHelpText =
    "Veltra Kestrix plug-in. To obtain more information use --help.";

inline constexpr std::string_view kUsage =
    "cf kx [COMMAND OPTIONS] [ARGUMENTS...]\n"
    "\n"
    "Available Commands:\n"
    "   setting       Manage Service Providers' settings.\n"
    "   profile       Manage Upstream Service profiles.\n"
    "   loglevel      Manage Upstream Service Log Level.\n"
    "   trail         Manage Upstream Service Log Events.\n"
    "\n"
    "Use \"cf kx help [command]\" for more information about a command.";

inline constexpr std::string_view kVerboseOption = "-verbose|-v";
inline constexpr std::string_view kVerboseOptionText = "Print verbose debug information.";
inline constexpr std::string_view kHelpOption = "-help|-h";
inline constexpr std::string_view kHelpOptionText = "Help usage of this command.";

// Whatever ran out of memory during a command, the command ends with this text (status 1).
inline constexpr std::string_view kNotEnoughMemory = common::kNotEnoughMemory;

inline constexpr std::string_view kUninstallMarker = "CLI-MESSAGE-UNINSTALL";
inline constexpr std::string_view kUninstallNotice = "Thanks for using Veltra-Kestrix plugin!";

}  // namespace plugin
