// PLACEHOLDER until the host connection is built.
#include "host/plugin.h"

namespace host {

int Start(const std::vector<std::string>&, Plugin&, std::ostream& out) {
  out << "host connection: not built yet" << std::endl;
  return 1;
}

}  // namespace host
