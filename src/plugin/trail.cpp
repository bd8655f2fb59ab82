// The trail group: sends a log-event file of the targeted space to the service.
#include <string>
#include <vector>

#include "plugin/consts.h"
#include "plugin/files.h"
#include "plugin/flags.h"
#include "plugin/kx_cli.h"
#include "plugin/routes.h"

namespace kx {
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

Error UnexpectedTrailSubcommand(const std::string& word) {
  return Error{"Unexpected subcommand (" + word +
               ") for trail, try 'cf kx help trail' to see subcommands"};
}

}  // namespace

Status KestrixCmd::TrailCommand() {
  if (args.size() < 3) {
    console.out << kTrailHelp << "\n";
    return std::nullopt;
  }
  const std::string subcommand = args[2];
  if (const Route* route = FindRoute(kTrailRoutes, subcommand)) {
    return (this->*route->handler)();
  }
  return UnexpectedTrailSubcommand(subcommand);
}

Status KestrixCmd::trailHelpFunc() {
  // Without a subcommand word the group help is the nearest useful answer.
  if (args.size() < 4) {
    console.out << kTrailHelp << "\n";
    return std::nullopt;
  }
  const std::string subcommand = args[3];
  if (const HelpEntry* help = FindHelp(kTrailHelpTexts, subcommand)) {
    console.out << help->text << "\n";
    return std::nullopt;
  }
  return UnexpectedTrailSubcommand(subcommand);
}

Status KestrixCmd::trail_send() {
  std::string file;
  FlagSet flags("kx trail send", console.err);
  const std::string usage = "Specify service provider settings file('PATH/filename').";
  flags.StringVar(file, "file", usage);
  flags.StringVar(file, "f", usage);
  if (Status parsed = flags.Parse(wordsFrom(3))) return parsed;

  if (file.empty()) return Fail("CommandError: You must provide service log file.");

  Result<std::string> body = ReadFileBounded(file);
  if (!body) return Fail("Parsing your settings file (" + file + ") error");
  HttpRequest request{"POST", AuthURL + "/v2/trail", std::move(*body), {}};

  Result<HttpResponse> answer = doRequest(std::move(request));
  if (!answer) return answer.error();
  if (answer->status != 200) return Failed(*answer);
  console.out << console.Success("Success") << "\n";
  return std::nullopt;
}

}  // namespace kx
