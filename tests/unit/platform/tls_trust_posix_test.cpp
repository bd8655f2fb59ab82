// The trust store against OpenSSL's own verification: certificates made here, a CA found in a
// bundle or a hashed directory only when the verifier asks for its subject.
#include "platform/tls_trust.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "support/work_dir.h"

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;
using Context = std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)>;

Key NewKey() { return Key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), EVP_PKEY_free); }

// A certificate for `name`, signed by `issuer` (itself when null) with `issuer_key`.
Cert NewCert(const char* name, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuer_key, bool ca) {
  static long serial = 1;
  Cert cert(X509_new(), X509_free);
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial++);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(cert.get()), "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(name), -1, -1, 0);
  X509_set_issuer_name(cert.get(), issuer != nullptr ? X509_get_subject_name(issuer) : X509_get_subject_name(cert.get()));
  if (ca) {
    X509_EXTENSION* constraints = X509V3_EXT_conf_nid(nullptr, nullptr, NID_basic_constraints, "critical,CA:TRUE");
    X509_add_ext(cert.get(), constraints, -1);
    X509_EXTENSION_free(constraints);
  }
  X509_sign(cert.get(), issuer_key, EVP_sha256());
  return cert;
}

std::string Pem(X509* cert, bool trusted_form = false) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  if (trusted_form) {
    PEM_write_bio_X509_AUX(bio.get(), cert);
  } else {
    PEM_write_bio_X509(bio.get(), cert);
  }
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(size));
}

// The name of a hashed directory's entry for `cert`, as OpenSSL looks it up.
std::string HashName(X509* cert, int n) {
  std::array<char, 24> name{};
  std::snprintf(name.data(), name.size(), "%08lx.%d", X509_NAME_hash_ex(X509_get_subject_name(cert), nullptr, nullptr, nullptr), n);
  return name.data();
}

class TrustStoreTest : public kxtest::WorkDirTest {
 protected:
  void SetUp() override {
    kxtest::WorkDirTest::SetUp();
    ca_key_ = NewKey();
    other_key_ = NewKey();
    leaf_key_ = NewKey();
    ca_ = NewCert("kx test CA", ca_key_.get(), nullptr, ca_key_.get(), true);
    other_ca_ = NewCert("kx other CA", other_key_.get(), nullptr, other_key_.get(), true);
    leaf_ = NewCert("service.example", leaf_key_.get(), ca_.get(), ca_key_.get(), false);
  }

  // Whether `leaf_` verifies against a new TLS context that asks `store`.
  bool Verifies(platform::TrustStore& store) {
    Context context(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
    if (!store.Install(context.get())) {
      ADD_FAILURE() << "not installed";
      return false;
    }
    std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> check(X509_STORE_CTX_new(), X509_STORE_CTX_free);
    X509_STORE_CTX_init(check.get(), SSL_CTX_get_cert_store(context.get()), leaf_.get(), nullptr);
    return X509_verify_cert(check.get()) == 1;
  }

  void Write(const std::string& path, const std::string& content) { std::ofstream(path, std::ios::binary) << content; }

  Key ca_key_{nullptr, EVP_PKEY_free}, other_key_{nullptr, EVP_PKEY_free}, leaf_key_{nullptr, EVP_PKEY_free};
  Cert ca_{nullptr, X509_free}, other_ca_{nullptr, X509_free}, leaf_{nullptr, X509_free};
};

TEST_F(TrustStoreTest, OnlyTheOpenSslItIsBuiltWithIsUsable) {
  EXPECT_TRUE(platform::TrustStore::Usable(std::string("OpenSSL/") + OpenSSL_version(OPENSSL_VERSION_STRING)));
  for (const char* other : {"OpenSSL/0.9.8", "LibreSSL/3.8.2", "wolfSSL/5.6.0", "Schannel", ""}) {
    EXPECT_FALSE(platform::TrustStore::Usable(other)) << other;
  }
}

TEST_F(TrustStoreTest, ABundlesCertificateIsFoundWhenItsSubjectIsAsked) {
  const std::string key_block = "-----BEGIN PRIVATE KEY-----\nbm90IGEga2V5\n-----END PRIVATE KEY-----\n";
  struct Case {
    std::string name, bundle;
    bool verifies;
  } cases[] = {
      {"the CA among others and junk", "junk\n" + Pem(other_ca_.get()) + key_block + "more junk\n" + Pem(ca_.get()), true},
      {"the CA with trust settings", Pem(ca_.get(), true), true},
      {"another CA only", Pem(other_ca_.get()), false},
  };
  for (const auto& c : cases) {
    platform::TrustStore store;
    ASSERT_TRUE(store.AddBundle(c.bundle).ok()) << c.name;
    EXPECT_EQ(c.verifies, Verifies(store)) << c.name;
    // Each connection's context is a new one and is given the certificates anew.
    EXPECT_EQ(c.verifies, Verifies(store)) << c.name << ", a second context";
    EXPECT_EQ(nullptr, store.problem()) << c.name;
  }
}

TEST_F(TrustStoreTest, ABundleWithoutAReadableCertificateIsRefused) {
  struct Case {
    std::string bundle, error;
  } cases[] = {
      {"", "no certificate in it can be read"},
      {"-----BEGIN PRIVATE KEY-----\nbm90IGEga2V5\n-----END PRIVATE KEY-----\n", "no certificate in it can be read"},
      {"-----BEGIN CERTIFICATE-----\n!!!!\n-----END CERTIFICATE-----\n", "no certificate in it can be read"},
      {Pem(ca_.get()) + "-----BEGIN CERTIFICATE-----\nMIIB\n", "no certificate in it can be read"},
      {"-----BEGIN CERTIFICATE-----\nbm90IGEgY2VydGlmaWNhdGU=\n-----END CERTIFICATE-----\n" + Pem(ca_.get()),
       "a certificate in it cannot be read"},
  };
  for (const auto& c : cases) {
    platform::TrustStore store;
    common::Status added = store.AddBundle(c.bundle);
    ASSERT_FALSE(added.ok()) << c.bundle;
    EXPECT_EQ(c.error, added.error().text) << c.bundle;
  }
}

TEST_F(TrustStoreTest, AHashedDirectoryIsReadOnlyForTheSubjectAsked) {
  std::filesystem::create_directories(dir_ + "/certs");
  Write(dir_ + "/certs/" + HashName(ca_.get(), 0), Pem(ca_.get()));
  // An entry of another subject that would stop the reader if it were opened.
  ASSERT_EQ(0, mkfifo((dir_ + "/certs/" + HashName(other_ca_.get(), 0)).c_str(), 0600));
  platform::TrustStore store;
  store.AddDirs(dir_ + "/missing::" + dir_ + "/certs");
  EXPECT_TRUE(Verifies(store));
  EXPECT_EQ(nullptr, store.problem());
}

// An entry that turned into a named pipe after kx looked at the directory is never opened for
// a writer to come: the verification fails at once and says why.
TEST_F(TrustStoreTest, AHashedEntryThatIsNoRegularFileIsRefusedUnread) {
  std::filesystem::create_directories(dir_ + "/certs");
  const std::string entry = HashName(ca_.get(), 0);
  struct Case {
    std::string what;
    void (*make)(const std::string& path);
  } cases[] = {
      {"a named pipe (FIFO)", [](const std::string& path) { ASSERT_EQ(0, mkfifo(path.c_str(), 0600)); }},
      {"a directory", [](const std::string& path) { std::filesystem::create_directory(path); }},
      {"a device", [](const std::string& path) { std::filesystem::create_symlink("/dev/zero", path); }},
  };
  for (const auto& c : cases) {
    const std::string path = dir_ + "/certs/" + entry;
    std::filesystem::remove_all(path);
    c.make(path);
    platform::TrustStore store;
    store.AddDirs(dir_ + "/certs");
    EXPECT_FALSE(Verifies(store)) << c.what;
    const platform::TrustStore::Problem* problem = store.problem();
    ASSERT_NE(nullptr, problem) << c.what;
    EXPECT_FALSE(problem->in_bundle);
    EXPECT_EQ(dir_ + "/certs", problem->dir);
    EXPECT_EQ(entry + " is not a regular file but " + c.what, problem->reason);
  }
}

}  // namespace
