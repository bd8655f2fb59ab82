// A start by hand, without the cf host: profiles are checked where there is no login (in
// pipelines and editors), and the binary tells its version; anything else says how to
// install it.
#include <string>
#include <vector>

#include "plugin/consts.h"
#include "plugin/kx_cli.h"
#include "plugin/version.h"

namespace plugin {

int KestrixCmd::RunWithoutHost(const std::vector<std::string>& argv) {
  // Validation reads only the file named, so it needs no login context: it runs exactly as
  // under cf, from the same words on.
  if (argv.size() >= 3 && argv[1] == "profile" && argv[2] == "validate") {
    args = {"kx"};
    args.insert(args.end(), argv.begin() + 1, argv.end());
    return Finish(&KestrixCmd::profile_validate);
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
              << " --version\")." << std::endl;
  return 1;
}

}  // namespace plugin
