// The endpoint table: which Kestrix service serves the host's API endpoint.
#pragma once

#include <string>

#include "common/result.h"

namespace plugin {

using common::Result;

// The service URL for the host's API endpoint: the first row whose endpoint equals `api`
// byte for byte, else the production UK service. A non-empty KX_SERVICE_URL replaces the
// choice (one trailing "/" dropped), for tests and private deployments; it must be an https://
// URL with a host name and without '?' or '#', else the error says so.
Result<std::string> ServiceURLFor(const std::string& api);

}  // namespace plugin
