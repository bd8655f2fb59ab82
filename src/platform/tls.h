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

}  // namespace platform
