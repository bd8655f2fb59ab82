// The trail group: sends a log-event file of the targeted space to the service.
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

constexpr std::string_view kSendHelp =
    "Send log file for specify space.\n"
    "\n"
    "Usage:\n"
    "   cf kx trail send [args]\n"
    "\n"
    "ARGUMENTS:\n"
    "   --file|-f       Specify space log file('PATH/filename').";

constexpr FileSend kSend{
    .missingFile = "CommandError: You must provide service log file.",
    .unreadable = {"Parsing your settings file (", ") error"},
    .method = "POST", .path = "/v2/trail",
};

// Both unknown-word texts are the same.
constexpr Phrase kUnknownWord{"Unexpected subcommand (",
                              ") for trail, try 'cf kx help trail' to see subcommands"};

Status trail_send(const Call& call) { return SendFile(call, kSend); }

Status trailHelpFunc(const Call& call) { return GroupHelp(kTrailGroup, call); }

constexpr Subcommand kTrailRows[] = {
    {.word = "help", .help = "", .handler = trailHelpFunc},
    {.word = "send", .help = kSendHelp, .handler = trail_send, .words = Words::kOptions, .options = kSendFileOption},
};

Status TrailCommand(const Call& call) { return RunGroup(kTrailGroup, call); }

}  // namespace

constexpr Group kTrailGroup{
    .word = "trail", .command = TrailCommand, .help = kTrailHelp, .rows = kTrailRows,
    .unknownSubcommand = kUnknownWord, .unknownHelp = kUnknownWord,
};

}  // namespace plugin
