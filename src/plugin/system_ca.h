// Where the system keeps its CA certificates. A statically linked kx carries no compiled-in
// path, and the distributions disagree on the place, so the usual ones are tried in turn.
#pragma once

#include <string>

#include "common/result.h"

namespace plugin {

using common::Result;

struct CaLocation {
  std::string file;  // a PEM bundle, or empty
  std::string dir;   // a directory of hashed certificates (NAME.0), or empty
};

// The first of the usual bundles and hashed directories that exists under root ("" is the
// real root; tests pass a fake one). The returned paths include root. None found: an error
// that names SSL_CERT_FILE and SSL_CERT_DIR.
Result<CaLocation> FindSystemCa(const std::string& root = "");

}  // namespace plugin
