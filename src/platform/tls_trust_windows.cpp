// Schannel takes CA certificates only as a bundle from libcurl (or the system's store): there
// is no TLS context of kx's own library to hand them to.
#include "platform/tls_trust.h"

namespace platform {

struct TrustStore::Impl {};

TrustStore::TrustStore() = default;
TrustStore::~TrustStore() = default;
TrustStore::TrustStore(TrustStore&&) noexcept = default;
TrustStore& TrustStore::operator=(TrustStore&&) noexcept = default;

bool TrustStore::Usable(std::string_view) { return false; }

common::Status TrustStore::AddBundle(std::string_view) {
  return common::Error{"the TLS library takes no certificates from kx"};
}

void TrustStore::AddDirs(const std::string&) {}

bool TrustStore::Install(void*) { return false; }

const TrustStore::Problem* TrustStore::problem() const { return nullptr; }

}  // namespace platform
