// The usage and group help texts as users read them (each group help with the line feed it is
// printed with), written out once for the command tests.
#pragma once

#include <string>

namespace kxtest {

inline const std::string kUsageText =
    "cf kx [COMMAND OPTIONS] [ARGUMENTS...]\n"
    "\n"
    "Available Commands:\n"
    "   setting       Manage Service Providers' settings.\n"
    "   profile       Manage Upstream Service profiles.\n"
    "   loglevel      Manage Upstream Service Log Level.\n"
    "   trail         Manage Upstream Service Log Events.\n"
    "\n"
    "Use \"cf kx help [command]\" for more information about a command.";
inline const std::string kSettingHelpText =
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
    "Use \"cf kx setting help [subcommand]\" for more information about a subcommand.\n";
inline const std::string kProfileHelpText =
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
    "Use \"cf kx profile help [command]\" for more information about a subcommand.\n";
inline const std::string kLoglevelHelpText =
    "Manage Upstream Service Log Level.\n"
    "\n"
    "Usage:\n"
    "   cf kx loglevel [subcommand]\n"
    "\n"
    "Available Subcommands:\n"
    "  set       Set the log level (0|1|2) for Upstream Service.\n"
    "  show      Show the log level of Upstream Service.\n"
    "\n"
    "Use \"cf kx loglevel help [subcommand]\" for more information about a subcommand.\n";
inline const std::string kTrailHelpText =
    "Manage Upstream Service Log Events. \n"
    "\n"
    "Usage:\n"
    "   cf kx trail [subcommand]\n"
    "\n"
    "Available Subcommands:\n"
    "   send      Send log for specify space.\n"
    "\n"
    "Use \"cf kx trail help [subcommand]\" for more information about a subcommand.\n";

}  // namespace kxtest
