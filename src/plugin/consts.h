// The fixed texts of the plug-in: usage, group help texts and the metadata options.
// Each group help text serves both "cf kx GROUP" and "cf kx help GROUP".
#pragma once

#include <string_view>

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
inline constexpr std::string_view kNotEnoughMemory = "Not enough memory to complete the command";

inline constexpr std::string_view kUninstallMarker = "CLI-MESSAGE-UNINSTALL";
inline constexpr std::string_view kUninstallNotice = "Thanks for using Veltra-Kestrix plugin!";

inline constexpr std::string_view kSettingHelp =
    "Manage Service Providers' settings\n"
    "\n"
    "Usage:\n"
    "   cf kx setting [subcommand]\n"
    "\n"
    "Available Subcommands:\n"
    "  update      Update the setting for Service Provider.\n"
    "  create      Create new setting for Service Provider.\n"
    "  delete      Delete a setting for Service Provider.\n"
    "  list        List the settings for Service Provider.\n"
    "  show        Show a setting for Service Provider.\n"
    "\n"
    "Use \"cf kx setting help [subcommand]\" for more information about a subcommand.";

inline constexpr std::string_view kProfileHelp =
    "Manage Upstream Service profiles.\n"
    "\n"
    "Usage:\n"
    "   cf kx profile [subcommand]\n"
    "\n"
    "Available Subcommands:\n"
    "  validate    Validate Service Profile Schema and generate json file.\n"
    "  create      Register upstream service.\n"
    "  delete      Delete upstream service.\n"
    "  list        List the registered upstream service.\n"
    "  show        Show details of registered upstream service.\n"
    "\n"
    "Use \"cf kx profile help [command]\" for more information about a subcommand.";

inline constexpr std::string_view kLoglevelHelp =
    "Manage Upstream Service Log Level.\n"
    "\n"
    "Usage:\n"
    "   cf kx loglevel [subcommand]\n"
    "\n"
    "Available Subcommands:\n"
    "  set       Set the log level (0|1|2) for Upstream Service.\n"
    "  show      Show the log level of Upstream Service.\n"
    "\n"
    "Use \"cf kx loglevel help [subcommand]\" for more information about a subcommand.";

inline constexpr std::string_view kTrailHelp =
    "Manage Upstream Service Log Events. \n"
    "\n"
    "Usage:\n"
    "   cf kx trail [subcommand]\n"
    "\n"
    "Available Subcommands:\n"
    "   send      Send log for specify space.\n"
    "\n"
    "Use \"cf kx trail help [subcommand]\" for more information about a subcommand.";

}  // namespace plugin
