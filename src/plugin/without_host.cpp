// A start by hand, without the cf host: profiles are checked where there is no login (in
// pipelines and editors), and the binary tells its version; anything else says how to
// install it.
#include <string>
#include <vector>

#include "plugin/consts.h"
#include "plugin/kx_cli.h"
#include "plugin/routes.h"
#include "plugin/version.h"

namespace plugin {
namespace {

// What "kx --help" prints: how to start the binary, what runs without cf, and what kx accepts
// beside the commands and options that "cf kx help" lists.
constexpr std::string_view kDirectHelp =
    "kx is a cf plug-in: install it with \"cf install-plugin -f PATH\" and run it as \"cf kx\"\n"
    "(\"cf kx help\" lists the commands).\n"
    "\n"
    "Without cf (no login, no service):\n"
    "  kx profile validate -f FILE   check a profile (and write FILE's JSON form beside a YAML one)\n"
    "  kx profile check FILE...      check profiles as validate does, writing nothing: each\n"
    "                                failure as FILE:LINE:COLUMN: and its message, \"FILE: OK\"\n"
    "                                for a file that passes; status 1 if any failed\n"
    "  kx profile schema             print the JSON Schema of a profile\n"
    "  kx --version                  print the version\n"
    "  kx --help                     print this text\n"
    "\n"
    "Beside the listed commands, under cf:\n"
    "  cf kx profile check FILE..., cf kx profile schema    as above\n"
    "  cf kx profile diff -f FILE [--exit-code]\n"
    "                        how a profile (YAML or JSON) differs from the upstream service\n"
    "                        registered under its name, member by member; --exit-code: status\n"
    "                        1 when it does\n"
    "\n"
    "Beside the listed options:\n"
    "  --output text|json    on setting list, setting show, profile list, profile show,\n"
    "                        loglevel show, profile validate, profile check and profile diff:\n"
    "                        \"json\" writes exactly one JSON document on stdout (the service's\n"
    "                        answer as it is; for profile validate the file, whether it passed,\n"
    "                        and each error's field, rule and message; for check each file and\n"
    "                        each error with its line and column; for diff whether the service\n"
    "                        is registered and each difference), \"FAILED\" and the reason on\n"
    "                        stderr\n"
    "  KX_OUTPUT=text|json   the same for every command that reads; --output wins\n"
    "  CF_TRACE=true|FILE    trace kx's requests and answers to stderr, or append them to FILE\n"
    "                        (created with mode 0600); secrets show as [PRIVATE DATA HIDDEN]\n";

// The rows of the profile group that read only what they are given, so that they need no
// login context; each runs as under cf, options and all.
Status ProfileRowWithoutHost(const Call& call) {
  return RunRow(kProfileGroup, *FindRow(kProfileGroup.rows, call.word(2)), call);
}

bool RunsWithoutHost(const std::string& word) { return word == "validate" || word == "check" || word == "schema"; }

}  // namespace

int KestrixCmd::RunWithoutHost(const std::vector<std::string>& argv) {
  if (argv.size() >= 3 && argv[1] == "profile" && RunsWithoutHost(argv[2])) {
    std::vector<std::string> args = {"kx"};
    args.insert(args.end(), argv.begin() + 1, argv.end());
    Result<OutputChoice> choice = ChooseOutputFor(args);
    if (!choice) return Report(Output::kJson, choice.error().text);
    return Finish(choice->args, choice->output, &ProfileRowWithoutHost);
  }
  if (argv.size() == 2 && argv[1] == "--help") {
    console.out << kDirectHelp << std::flush;
    return 0;
  }
  if (argv.size() == 2 && argv[1] == "--version") {
    console.out << kPluginName << ' ' << KX_VERSION_MAJOR << '.' << KX_VERSION_MINOR << '.'
                << KX_VERSION_PATCH << std::endl;
    return 0;
  }
  // The program's path is outside text like any other: a terminal sees it escaped.
  const std::string self = Shown(argv.empty() || argv[0].empty() ? "<path>" : argv[0]);
  console.out << "This binary is a cf plug-in: install it with \"cf install-plugin -f " << self
              << "\" and run it as \"cf kx\".\n"
              << "Without cf it checks a profile (\"" << self
              << " profile validate -f FILE\") and tells its version (\"" << self
              << " --version\"); \"" << self << " --help\" lists all it does without cf." << std::endl;
  return 1;
}

}  // namespace plugin
