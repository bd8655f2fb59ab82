// The trail group: sends a log-event file of the targeted space to the service.
#include "plugin/consts.h"
#include "plugin/kx_cli.h"
#include "plugin/routes.h"
#include "plugin/send_file.h"

namespace plugin {

using common::Status;
namespace {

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

Status KestrixCmd::TrailCommand() { return RunGroup(*this, kTrailGroup); }

Status KestrixCmd::trailHelpFunc() { return GroupHelp(*this, kTrailGroup); }

Status KestrixCmd::trail_send() { return SendFile(*this, kSend); }

}  // namespace plugin
