// What the TLS library of each system's build brings along, and where each system keeps its
// CA certificates.
#pragma once

#include <span>

namespace platform {

// Whether the TLS library reads the system's own certificate store, so that no CA bundle
// need be looked for: Schannel on Windows does; OpenSSL on the others is pointed at files.
#ifdef _WIN32
inline constexpr bool kTlsReadsSystemStore = true;
#else
inline constexpr bool kTlsReadsSystemStore = false;
#endif

// The places where a system keeps its CA certificates, the most preferred first: PEM bundles,
// then directories of hashed certificates (NAME.0). A statically linked kx carries no
// compiled-in path, so it looks in these.
struct CaPlaces {
  std::span<const char* const> bundles;
  std::span<const char* const> hashed_dirs;
};

// Linux and the BSDs: the distributions disagree on the place, so the usual ones in turn.
inline constexpr const char* kUnixCaBundles[] = {
    "/etc/ssl/certs/ca-certificates.crt",                 // Debian, Ubuntu, Arch, Alpine
    "/etc/pki/tls/certs/ca-bundle.crt",                   // Fedora, RHEL, CentOS
    "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem",  // Fedora, RHEL (the extracted form)
    "/etc/ssl/ca-bundle.pem",                             // openSUSE, SLES
    "/etc/ssl/cert.pem",                                  // Alpine, the BSDs
};
inline constexpr const char* kUnixCaDirs[] = {
    "/etc/ssl/certs",                    // Debian, Ubuntu, Alpine
    "/etc/pki/tls/certs",                // older RHEL
    "/var/lib/ca-certificates/openssl",  // openSUSE
};
inline constexpr CaPlaces kUnixCaPlaces{kUnixCaBundles, kUnixCaDirs};

// macOS keeps the system's roots, as the system updates them, in one PEM file; CAs that live
// only in the Keychain are not in it (SSL_CERT_FILE names a bundle exported from there).
inline constexpr const char* kMacCaBundles[] = {"/etc/ssl/cert.pem"};
inline constexpr CaPlaces kMacCaPlaces{kMacCaBundles, {}};

#ifdef __APPLE__
inline constexpr CaPlaces kSystemCaPlaces = kMacCaPlaces;
#else
inline constexpr CaPlaces kSystemCaPlaces = kUnixCaPlaces;
#endif

// What separates the directories of a CA path list (SSL_CERT_DIR), as OpenSSL splits it.
#ifdef _WIN32
inline constexpr char kCaDirSeparator = ';';
#else
inline constexpr char kCaDirSeparator = ':';
#endif

}  // namespace platform
