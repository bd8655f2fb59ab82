// What the TLS library of each system's build brings along.
#pragma once

namespace platform {

// Whether the TLS library reads the system's own certificate store, so that no CA bundle
// need be looked for: Schannel on Windows does; OpenSSL on the others is pointed at files.
#ifdef _WIN32
inline constexpr bool kTlsReadsSystemStore = true;
#else
inline constexpr bool kTlsReadsSystemStore = false;
#endif

// What separates the directories of a CA path list (SSL_CERT_DIR), as OpenSSL splits it.
#ifdef _WIN32
inline constexpr char kCaDirSeparator = ';';
#else
inline constexpr char kCaDirSeparator = ':';
#endif

}  // namespace platform
