// A CA bundle, whatever its bytes, is taken or refused without a fault, and a bundle that is
// taken holds a certificate block; its certificates are then looked up as a handshake would.
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/tls_trust.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view pem(reinterpret_cast<const char*>(data), size);
  platform::TrustStore store;
  if (!store.AddBundle(pem).ok()) return 0;
  if (pem.find("CERTIFICATE-----") == std::string_view::npos) __builtin_trap();
  // Ask the store for the subject of every certificate OpenSSL itself reads from the bundle.
  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
  if (!context || !store.Install(context.get())) return 0;
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(data, static_cast<int>(size)), BIO_free);
  while (X509* certificate = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
    std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> check(X509_STORE_CTX_new(), X509_STORE_CTX_free);
    if (check && X509_STORE_CTX_init(check.get(), SSL_CTX_get_cert_store(context.get()), certificate, nullptr) == 1) {
      X509_verify_cert(check.get());
    }
    X509_free(certificate);
  }
  return 0;
}
