// Where the CA certificates come from and whether they can be used. A statically linked kx
// carries no compiled-in path, so the system's usual places (platform/tls.h) are tried in
// turn. What SSL_CERT_FILE or SSL_CERT_DIR names is checked before the TLS library sees it: a
// named pipe or a device there would block the reader for ever, and the library's own refusal
// ("error setting certificate file: PATH") gives no reason.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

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

// The largest CA bundle read (Debian's holds about 140 certificates in 220 KB).
inline constexpr size_t kMaxCaFileBytes = size_t{32} << 20;

// The bytes of the CA bundle at `path`, read by kx so that a failure has its reason: a regular
// file (checked before it is opened), readable, not empty, of at most kMaxCaFileBytes, with a
// PEM block. `from` names the variable the path came from ("" for the system's bundle). Errors
// read "error setting certificate file: PATH (SSL_CERT_FILE): REASON".
Result<std::string> ReadCaFile(const std::string& path, std::string_view from);

// Nothing when every directory of `dirs` (a list as OpenSSL reads it: ':' between entries,
// ';' on Windows) is a directory whose hashed entries (HHHHHHHH.N, those the TLS library
// opens) are all regular files, links to them included; else the error, "error setting
// certificate path: DIR (SSL_CERT_DIR): REASON". A link that leads nowhere is passed over, as
// the TLS library passes it over. When the directories are `only_source` of trust (no bundle
// beside them), at least one hashed entry must be there, or a directory that cannot be listed.
common::Status CheckCaDirs(const std::string& dirs, std::string_view from, bool only_source = false);

// The text for a CA file that the TLS library refused although it passed ReadCaFile: the
// certificates in it are damaged, or, when `memory_short`, memory ran out while reading them.
std::string CaFileRefused(const std::string& path, std::string_view from, bool memory_short = false);

// The text for a CA directory whose hashed entry could not be used when the TLS library asked
// for it (it turned into a named pipe since it was checked, say): "error setting certificate
// path: DIR (SSL_CERT_DIR): REASON".
std::string CaDirRefused(const std::string& dir, std::string_view from, const std::string& reason);

}  // namespace plugin
