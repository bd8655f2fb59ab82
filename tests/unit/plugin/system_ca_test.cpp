// Finding the system's CA certificates under a fake root laid out as each distribution, and
// macOS, does.
#include "plugin/system_ca.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include "support/portable.h"

namespace fs = std::filesystem;

namespace {

class SystemCaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = kxtest::MakeTempDir("kx-system-ca");
  }
  void TearDown() override { fs::remove_all(root_); }

  void Put(const std::string& path, const std::string& content = "-----BEGIN CERTIFICATE-----\n") {
    fs::path full = root_ / path.substr(1);
    fs::create_directories(full.parent_path());
    std::ofstream(full) << content;
  }
  std::string Root() const { return root_.string(); }

  fs::path root_;
};

TEST_F(SystemCaTest, EachDistributionsBundleIsFound) {
  for (const std::string bundle :
       {"/etc/ssl/certs/ca-certificates.crt", "/etc/pki/tls/certs/ca-bundle.crt",
        "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem", "/etc/ssl/ca-bundle.pem",
        "/etc/ssl/cert.pem"}) {
    SCOPED_TRACE(bundle);
    fs::remove_all(root_ / "etc");
    Put(bundle);
    common::Result<plugin::CaLocation> ca = plugin::FindSystemCa(Root(), platform::kUnixCaPlaces);
    ASSERT_TRUE(ca) << ca.error().text;
    EXPECT_EQ(ca->file, Root() + bundle);
    EXPECT_EQ(ca->dir, "");
  }
}

TEST_F(SystemCaTest, TheFirstInOrderWins) {
  Put("/etc/ssl/cert.pem");
  Put("/etc/pki/tls/certs/ca-bundle.crt");
  Put("/etc/ssl/certs/5ed36f99.0");
  common::Result<plugin::CaLocation> ca = plugin::FindSystemCa(Root(), platform::kUnixCaPlaces);
  ASSERT_TRUE(ca);
  EXPECT_EQ(ca->file, Root() + "/etc/pki/tls/certs/ca-bundle.crt");
}

TEST_F(SystemCaTest, HashedDirectoryWhenNoBundle) {
  for (const std::string dir : {"/etc/ssl/certs", "/etc/pki/tls/certs", "/var/lib/ca-certificates/openssl"}) {
    SCOPED_TRACE(dir);
    fs::remove_all(root_ / "etc");
    fs::remove_all(root_ / "var");
    Put(dir + "/5ed36f99.0");
    common::Result<plugin::CaLocation> ca = plugin::FindSystemCa(Root(), platform::kUnixCaPlaces);
    ASSERT_TRUE(ca) << ca.error().text;
    EXPECT_EQ(ca->file, "");
    EXPECT_EQ(ca->dir, Root() + dir);
  }
}

// Places that exist but hold nothing usable do not count, so the search goes on or fails.
TEST_F(SystemCaTest, EmptyOrUnhashedPlacesAreSkipped) {
  Put("/etc/ssl/certs/ca-certificates.crt", "");      // empty bundle
  fs::create_directories(root_ / "etc/ssl/cert.pem");  // a directory, not a file
  Put("/etc/ssl/certs/README");                        // no hashed names
  Put("/etc/pki/tls/certs/5ed36f99.x");
  Put("/etc/pki/tls/certs/5ed36f9.0");
  Put("/etc/pki/tls/certs/5ed36f99.0.bak");
  common::Result<plugin::CaLocation> ca = plugin::FindSystemCa(Root(), platform::kUnixCaPlaces);
  ASSERT_FALSE(ca);

  Put("/etc/ssl/ca-bundle.pem");
  ca = plugin::FindSystemCa(Root(), platform::kUnixCaPlaces);
  ASSERT_TRUE(ca);
  EXPECT_EQ(ca->file, Root() + "/etc/ssl/ca-bundle.pem");
}

// macOS: only its own bundle, even where a Linux place also holds one; its empty
// /etc/ssl/certs is no hashed directory either way.
TEST_F(SystemCaTest, MacOsTakesItsOwnBundleOnly) {
  Put("/etc/ssl/certs/ca-certificates.crt");
  Put("/etc/ssl/certs/5ed36f99.0");
  common::Result<plugin::CaLocation> ca = plugin::FindSystemCa(Root(), platform::kMacCaPlaces);
  ASSERT_FALSE(ca);

  Put("/etc/ssl/cert.pem");
  ca = plugin::FindSystemCa(Root(), platform::kMacCaPlaces);
  ASSERT_TRUE(ca) << ca.error().text;
  EXPECT_EQ(ca->file, Root() + "/etc/ssl/cert.pem");
  EXPECT_EQ(ca->dir, "");
  // The same root on Linux prefers Debian's bundle.
  ca = plugin::FindSystemCa(Root(), platform::kUnixCaPlaces);
  ASSERT_TRUE(ca);
  EXPECT_EQ(ca->file, Root() + "/etc/ssl/certs/ca-certificates.crt");
}

// Without places named, the search uses this system's.
TEST_F(SystemCaTest, TheDefaultIsThisSystemsPlaces) {
  Put("/etc/ssl/certs/ca-certificates.crt");
  Put("/etc/ssl/cert.pem");
  common::Result<plugin::CaLocation> ca = plugin::FindSystemCa(Root());
  ASSERT_TRUE(ca);
#ifdef __APPLE__
  EXPECT_EQ(ca->file, Root() + "/etc/ssl/cert.pem");
#else
  EXPECT_EQ(ca->file, Root() + "/etc/ssl/certs/ca-certificates.crt");
#endif
}

TEST_F(SystemCaTest, NothingFoundNamesTheVariables) {
  common::Result<plugin::CaLocation> ca = plugin::FindSystemCa(Root(), platform::kUnixCaPlaces);
  ASSERT_FALSE(ca);
  EXPECT_EQ(ca.error().text,
            "no CA certificates found in the system's usual places; set SSL_CERT_FILE to a CA "
            "bundle or SSL_CERT_DIR to a directory of hashed certificates");
}

}  // namespace
