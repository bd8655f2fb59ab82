// CA certificates handed to the TLS library one by one, as it asks for them while it verifies
// a peer, instead of being parsed all at once before every handshake: OpenSSL 3.0 takes about
// a quarter of a millisecond per certificate, 40 ms for a system bundle, of which a handshake
// needs one or two. Also, kx opens the hashed entries of a certificate directory itself, so
// that no entry can block the handshake (a named pipe put there after kx's check).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "common/result.h"

namespace platform {

class TrustStore {
 public:
  // Why a certificate the TLS library asked for could not be given to it.
  struct Problem {
    bool in_bundle = false;  // the bundle's; else a directory's entry
    std::string dir;         // the directory of the entry
    std::string reason;      // "NAME is not a regular file but a named pipe (FIFO)", ...
  };

  TrustStore();
  ~TrustStore();
  TrustStore(TrustStore&&) noexcept;
  TrustStore& operator=(TrustStore&&) noexcept;

  // Whether libcurl's TLS library, which libcurl names `tls_library` ("OpenSSL/3.0.20"), is the
  // one kx is built with, so that its TLS contexts can be handed to Install.
  static bool Usable(std::string_view tls_library);

  // Takes the certificates of a PEM bundle; they are decoded only when looked up. An error
  // when no certificate is in it or a certificate block cannot be decoded.
  common::Status AddBundle(std::string_view pem);
  // Looks certificates up in these directories (kCaDirSeparator between them) by their
  // subject's hash (HHHHHHHH.N), as OpenSSL does.
  void AddDirs(const std::string& dirs);

  // Makes the TLS context (an SSL_CTX of OpenSSL, prepared by libcurl) ask this store for the
  // certificates it needs; the store must outlive the context's use. False on failure.
  bool Install(void* tls_context);

  // The first certificate that was asked for but could not be given, if any.
  const Problem* problem() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
