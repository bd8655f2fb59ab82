// Where the system keeps its CA certificates. A statically linked kx carries no compiled-in
// path, so the system's usual places (platform/tls.h) are tried in turn.
#pragma once

#include <string>

#include "common/result.h"
#include "platform/tls.h"

namespace plugin {

using common::Result;

struct CaLocation {
  std::string file;  // a PEM bundle, or empty
  std::string dir;   // a directory of hashed certificates (NAME.0), or empty
};

// The first of the places' bundles, else of their hashed directories, that exists under root
// ("" is the real root; tests pass a fake one, and another system's places). The returned
// paths include root. None found: an error that names SSL_CERT_FILE and SSL_CERT_DIR.
Result<CaLocation> FindSystemCa(const std::string& root = "",
                                const platform::CaPlaces& places = platform::kSystemCaPlaces);

}  // namespace plugin
