// The trail group: sends a log-event file of the targeted space to the service.
#include "plugin/kx_cli.h"
#include "plugin/routes.h"
#include "plugin/send_file.h"

namespace plugin {

using common::Status;
namespace {

// The group's help, for "cf kx trail", "cf kx help trail" and "cf kx trail help".
constexpr std::string_view kTrailHelp =
    "Manage Upstream Service Log Events. \n"
    "\n"
    "Usage:\n"
    "   cf kx trail [subcommand]\n"
    "\n"
    "Available Subcommands:\n"
    "   send      Send log for specify space.\n"
    "\n"
    "Use \"cf kx trail help [subcommand]\" for more information about a subcommand.";

constexpr Route kTrailRoutes[] = {
    {"help", &KestrixCmd::trailHelpFunc},
    {"send", &KestrixCmd::trail_send},
};

constexpr HelpEntry kTrailHelpTexts[] = {
    {"send",
     "Send log file for specify space.\n"
     "\n"
     "Usage:\n"
     "   cf kx trail send [args]\n"
     "\n"
     "ARGUMENTS:\n"
     "   --file|-f       Specify space log file('PATH/filename')."},
};

constexpr FileSend kSend{
    .command = "kx trail send",
    .fileUsage = "Specify service provider settings file('PATH/filename').",
    .missingFile = "CommandError: You must provide service log file.",
    .unreadable = {"Parsing your settings file (", ") error"},
    .method = "POST", .path = "/v2/trail",
};

// Both unknown-word texts are the same.
constexpr Phrase kUnknownWord{"Unexpected subcommand (",
                              ") for trail, try 'cf kx help trail' to see subcommands"};

}  // namespace

constexpr Group kTrailGroup{
    .word = "trail", .command = &KestrixCmd::TrailCommand, .help = kTrailHelp,
    .routes = kTrailRoutes, .subcommandHelp = kTrailHelpTexts,
    .unknownSubcommand = kUnknownWord, .unknownHelp = kUnknownWord,
};

Status KestrixCmd::TrailCommand() { return RunGroup(kTrailGroup); }

Status KestrixCmd::trailHelpFunc() { return GroupHelp(kTrailGroup); }

Status KestrixCmd::trail_send() { return SendFile(*this, kSend); }

}  // namespace plugin
