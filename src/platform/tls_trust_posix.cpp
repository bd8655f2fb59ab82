// The trust store on OpenSSL: the certificates an X509_STORE asks for, by the subject it wants,
// through its issuer and certificate look-up hooks.
#include "platform/tls_trust.h"

#include <fcntl.h>
#include <openssl/asn1.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <vector>

#include "common/errno_text.h"
#include "platform/tls.h"

namespace platform {

using common::Error;
namespace {

// A hashed entry holds one certificate, or a few; anything larger is not one.
constexpr size_t kMaxEntryBytes = size_t{1} << 20;

constexpr std::string_view kCertificateTypes[] = {"CERTIFICATE", "X509 CERTIFICATE", "TRUSTED CERTIFICATE"};

// One certificate block of a PEM text: its DER bytes, and whether it carries OpenSSL's trust
// settings after the certificate ("TRUSTED CERTIFICATE").
struct Der {
  std::vector<unsigned char> bytes;
  bool trusted_form = false;
};

// The certificate blocks of a PEM text, decoded from base64; other blocks (keys, CRLs) are
// passed over, as the TLS library passes them over in a CA bundle. Nothing when a certificate
// block is damaged.
std::optional<std::vector<Der>> CertificateBlocks(std::string_view pem) {
  std::vector<Der> blocks;
  constexpr std::string_view kBegin = "-----BEGIN ";
  for (size_t at = pem.find(kBegin); at != std::string_view::npos; at = pem.find(kBegin, at)) {
    const size_t type_start = at + kBegin.size();
    const size_t type_end = pem.find("-----", type_start);
    if (type_end == std::string_view::npos) break;
    const std::string_view type = pem.substr(type_start, type_end - type_start);
    at = type_end + 5;
    bool certificate = false;
    for (std::string_view known : kCertificateTypes) certificate = certificate || type == known;
    const std::string end_line = "-----END " + std::string(type) + "-----";
    const size_t body_end = pem.find(end_line, at);
    if (body_end == std::string_view::npos) {
      if (certificate) return std::nullopt;
      break;
    }
    if (!certificate) {
      at = body_end + end_line.size();
      continue;
    }
    const std::string_view body = pem.substr(at, body_end - at);
    at = body_end + end_line.size();
    // Base64 without the decoder framework of OpenSSL 3, which is what makes PEM slow there.
    Der der;
    der.trusted_form = type == "TRUSTED CERTIFICATE";
    der.bytes.resize(body.size() / 4 * 3 + 3);
    std::unique_ptr<EVP_ENCODE_CTX, decltype(&EVP_ENCODE_CTX_free)> decoder(EVP_ENCODE_CTX_new(), EVP_ENCODE_CTX_free);
    if (!decoder || body.size() > INT32_MAX) return std::nullopt;
    EVP_DecodeInit(decoder.get());
    int used = 0;
    int last = 0;
    if (EVP_DecodeUpdate(decoder.get(), der.bytes.data(), &used, reinterpret_cast<const unsigned char*>(body.data()),
                         static_cast<int>(body.size())) < 0 ||
        EVP_DecodeFinal(decoder.get(), der.bytes.data() + used, &last) < 0 || used + last == 0) {
      return std::nullopt;
    }
    der.bytes.resize(static_cast<size_t>(used + last));
    blocks.push_back(std::move(der));
  }
  return blocks;
}

// The subject of a certificate, read from its DER without decoding the rest (its key is what
// costs): Certificate ::= SEQUENCE { tbsCertificate SEQUENCE { [0] version OPTIONAL,
// serialNumber, signature, issuer, validity, subject, ... } ... }.
X509_NAME* SubjectOf(const std::vector<unsigned char>& der) {
  const unsigned char* p = der.data();
  long left = static_cast<long>(der.size());
  long length = 0;
  int tag = 0;
  int cls = 0;
  // Into a constructed element: returns false unless it is one that fits.
  auto enter = [&](int want_tag, int want_class) {
    const unsigned char* start = p;
    const int got = ASN1_get_object(&p, &length, &tag, &cls, left);
    if ((got & 0x80) != 0 || (got & V_ASN1_CONSTRUCTED) == 0 || tag != want_tag || cls != want_class) return false;
    left -= p - start;
    return length <= left;
  };
  // Past one element.
  auto skip = [&](int want_tag, int want_class) {
    const unsigned char* start = p;
    const int got = ASN1_get_object(&p, &length, &tag, &cls, left);
    if ((got & 0x80) != 0 || tag != want_tag || cls != want_class || length > left - (p - start)) return false;
    p += length;
    left -= p - start;
    return true;
  };
  if (!enter(V_ASN1_SEQUENCE, V_ASN1_UNIVERSAL) || !enter(V_ASN1_SEQUENCE, V_ASN1_UNIVERSAL)) return nullptr;
  if (left > 0 && *p == 0xA0 && !skip(0, V_ASN1_CONTEXT_SPECIFIC)) return nullptr;
  if (!skip(V_ASN1_INTEGER, V_ASN1_UNIVERSAL) || !skip(V_ASN1_SEQUENCE, V_ASN1_UNIVERSAL) ||
      !skip(V_ASN1_SEQUENCE, V_ASN1_UNIVERSAL) || !skip(V_ASN1_SEQUENCE, V_ASN1_UNIVERSAL)) {
    return nullptr;
  }
  const unsigned char* subject = p;
  if (!skip(V_ASN1_SEQUENCE, V_ASN1_UNIVERSAL)) return nullptr;
  return d2i_X509_NAME(nullptr, &subject, p - subject);
}

X509* Decode(const Der& der) {
  const unsigned char* p = der.bytes.data();
  const long size = static_cast<long>(der.bytes.size());
  return der.trusted_form ? d2i_X509_AUX(nullptr, &p, size) : d2i_X509(nullptr, &p, size);
}

// A bundle's certificate, decoded when it is looked up.
struct Entry {
  Der der;
  X509_NAME* subject = nullptr;  // found when the bundle is added
};

int StoreIndex() {
  static const int index = X509_STORE_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

}  // namespace

struct TrustStore::Impl {
  // What one X509_STORE (one TLS context) has been given: the subjects (their DER) already
  // looked up. Each connection's context starts empty, a proxy's beside the service's.
  struct Store {
    Impl* impl;
    std::set<std::string> subjects_given;
  };
  std::vector<Entry> bundle;
  std::vector<std::string> dirs;
  std::vector<std::unique_ptr<Store>> stores;  // one per context installed into
  std::optional<Problem> first_problem;

  ~Impl() {
    for (Entry& entry : bundle) X509_NAME_free(entry.subject);
  }

  void Note(Problem problem) {
    if (!first_problem) first_problem = std::move(problem);
  }

  static void Add(X509_STORE* store, X509* certificate) {
    X509_STORE_add_cert(store, certificate);  // fails only for want of memory: then not found
    X509_free(certificate);
  }

  // Puts the certificates with this subject into `store`, from the bundle and the directories,
  // once per subject and store.
  void Provide(Store& state, X509_STORE* store, const X509_NAME* name) {
    const unsigned char* der = nullptr;
    size_t der_size = 0;
    if (X509_NAME_get0_der(name, &der, &der_size) != 1) return;
    if (!state.subjects_given.emplace(reinterpret_cast<const char*>(der), der_size).second) return;
    for (const Entry& entry : bundle) {
      if (X509_NAME_cmp(entry.subject, name) != 0) continue;
      if (X509* certificate = Decode(entry.der)) {
        Add(store, certificate);
      } else {
        Note({true, "", "a certificate in it cannot be read"});
      }
    }
    if (dirs.empty()) return;
    int ok = 0;
    const unsigned long hash = X509_NAME_hash_ex(name, nullptr, nullptr, &ok);
    if (!ok) return;
    for (const std::string& dir : dirs) ReadHashed(store, dir, hash);
  }

  // The entries HASH.0, HASH.1, ... of `dir`, up to the first that is not there. Each is opened
  // without waiting (a named pipe would wait for a writer) and used only if a regular file.
  void ReadHashed(X509_STORE* store, const std::string& dir, unsigned long hash) {
    for (int n = 0;; ++n) {
      std::array<char, 24> name{};
      std::snprintf(name.data(), name.size(), "%08lx.%d", hash, n);
      const std::string path = dir + "/" + name.data();
      const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
      if (fd < 0) {
        if (errno != ENOENT) Note({false, dir, std::string(name.data()) + ": " + common::ErrnoText(errno)});
        return;
      }
      std::string bytes;
      std::optional<std::string> refused = ReadRegular(fd, bytes);
      close(fd);
      if (refused) {
        Note({false, dir, std::string(name.data()) + " " + *refused});
        return;
      }
      std::optional<std::vector<Der>> blocks = CertificateBlocks(bytes);
      if (!blocks || blocks->empty()) {
        Note({false, dir, std::string(name.data()) + " holds no certificate that can be read"});
        continue;
      }
      for (const Der& block : *blocks) {
        if (X509* certificate = Decode(block)) {
          Add(store, certificate);
        } else {
          Note({false, dir, std::string(name.data()) + " holds a certificate that cannot be read"});
        }
      }
    }
  }

  // The whole content of the open file `fd`, or why it cannot be had ("is not ...").
  static std::optional<std::string> ReadRegular(int fd, std::string& bytes) {
    struct stat status {};
    if (fstat(fd, &status) != 0) return "cannot be read: " + common::ErrnoText(errno);
    if (!S_ISREG(status.st_mode)) {
      const char* kind = S_ISFIFO(status.st_mode)   ? "a named pipe (FIFO)"
                         : S_ISDIR(status.st_mode)  ? "a directory"
                         : S_ISSOCK(status.st_mode) ? "a socket"
                         : (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) ? "a device"
                                                                                 : "something else";
      return std::string("is not a regular file but ") + kind;
    }
    if (static_cast<uint64_t>(status.st_size) > kMaxEntryBytes) return "is larger than 1 MiB";
    bytes.resize(static_cast<size_t>(status.st_size));
    size_t used = 0;
    while (used < bytes.size()) {
      const ssize_t got = read(fd, bytes.data() + used, bytes.size() - used);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return "cannot be read: " + common::ErrnoText(errno);
      if (got == 0) break;
      used += static_cast<size_t>(got);
    }
    bytes.resize(used);
    return std::nullopt;
  }

  // OpenSSL's hooks: first the certificates with the wanted subject are put into the store,
  // then OpenSSL's own look-up does the rest. Nothing may be thrown through OpenSSL's frames.
  static void ProvideFor(X509_STORE_CTX* context, const X509_NAME* name) noexcept {
    X509_STORE* store = X509_STORE_CTX_get0_store(context);
    auto* state = static_cast<Store*>(X509_STORE_get_ex_data(store, StoreIndex()));
    if (state == nullptr) return;
    // What fails here (a damaged certificate) is reported by problem(), not left in OpenSSL's
    // error queue, where libcurl would take it for the handshake's own error.
    ERR_set_mark();
    try {
      state->impl->Provide(*state, store, name);
    } catch (const std::bad_alloc&) {
      // The certificate is not found and the handshake fails; kx then reports the memory.
    }
    ERR_pop_to_mark();
  }
  static int GetIssuer(X509** issuer, X509_STORE_CTX* context, X509* certificate) {
    ProvideFor(context, X509_get_issuer_name(certificate));
    return X509_STORE_CTX_get1_issuer(issuer, context, certificate);
  }
  static STACK_OF(X509)* LookupCerts(X509_STORE_CTX* context, const X509_NAME* name) {
    ProvideFor(context, name);
    return X509_STORE_CTX_get1_certs(context, name);
  }
};

TrustStore::TrustStore() : impl_(std::make_unique<Impl>()) {}
TrustStore::~TrustStore() = default;
TrustStore::TrustStore(TrustStore&&) noexcept = default;
TrustStore& TrustStore::operator=(TrustStore&&) noexcept = default;

bool TrustStore::Usable(std::string_view tls_library) {
  // libcurl names its TLS library "OpenSSL/3.0.20"; the same version as ours is the same library.
  const std::string ours = std::string("OpenSSL/") + OpenSSL_version(OPENSSL_VERSION_STRING);
  return tls_library == ours;
}

common::Status TrustStore::AddBundle(std::string_view pem) {
  std::optional<std::vector<Der>> blocks = CertificateBlocks(pem);
  if (!blocks || blocks->empty()) return Error{"no certificate in it can be read"};
  impl_->bundle.reserve(impl_->bundle.size() + blocks->size());
  for (Der& der : *blocks) {
    X509_NAME* subject = SubjectOf(der.bytes);
    if (subject == nullptr) return Error{"a certificate in it cannot be read"};
    impl_->bundle.push_back({std::move(der), subject});
  }
  return {};
}

void TrustStore::AddDirs(const std::string& dirs) {
  for (size_t start = 0; start <= dirs.size();) {
    size_t end = dirs.find(kCaDirSeparator, start);
    if (end == std::string::npos) end = dirs.size();
    if (end > start) impl_->dirs.push_back(dirs.substr(start, end - start));
    start = end + 1;
  }
}

bool TrustStore::Install(void* tls_context) {
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(tls_context));
  if (store == nullptr || StoreIndex() < 0) return false;
  try {
    impl_->stores.push_back(std::make_unique<Impl::Store>(Impl::Store{impl_.get(), {}}));
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (X509_STORE_set_ex_data(store, StoreIndex(), impl_->stores.back().get()) != 1) return false;
  X509_STORE_set_get_issuer(store, &Impl::GetIssuer);
  X509_STORE_set_lookup_certs(store, &Impl::LookupCerts);
  return true;
}

const TrustStore::Problem* TrustStore::problem() const {
  return impl_->first_problem ? &*impl_->first_problem : nullptr;
}

}  // namespace platform
