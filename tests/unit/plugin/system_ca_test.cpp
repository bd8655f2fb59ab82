// Finding the system's CA certificates under a fake root laid out as each distribution, and
// macOS, does.
#include "plugin/system_ca.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/tls.h"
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
    // Binary, so that Windows writes the bytes given rather than CR LF for each LF.
    std::ofstream(full, std::ios::binary) << content;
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

constexpr char kPem[] = "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n";

// A CA bundle is read by kx, with the reason when it cannot be used; nothing that is not a
// regular file is opened (a named pipe would wait for a writer for ever).
TEST_F(SystemCaTest, ACaFileThatCannotServeSaysWhy) {
  Put("/ca.pem", kPem);
  Put("/empty.pem", "");
  Put("/garbage.pem", "hello\n");
  fs::create_directories(root_ / "dir.pem");
  const std::string prefix = "error setting certificate file: " + Root();
  struct Case {
    std::string path, from, error;
  } cases[] = {
      {"/missing.pem", "SSL_CERT_FILE", "/missing.pem (SSL_CERT_FILE): no such file or directory"},
      {"/dir.pem", "SSL_CERT_FILE", "/dir.pem (SSL_CERT_FILE): not a regular file but a directory"},
      {"/empty.pem", "SSL_CERT_FILE", "/empty.pem (SSL_CERT_FILE): the file is empty"},
      {"/garbage.pem", "", "/garbage.pem: no PEM certificate in it (no \"-----BEGIN\" line)"},
  };
  for (const auto& c : cases) {
    common::Result<std::string> bytes = plugin::ReadCaFile(Root() + c.path, c.from);
    ASSERT_FALSE(bytes) << c.path;
    EXPECT_EQ(prefix + c.error, bytes.error().text);
  }
  common::Result<std::string> bytes = plugin::ReadCaFile(Root() + "/ca.pem", "SSL_CERT_FILE");
  ASSERT_TRUE(bytes) << bytes.error().text;
  EXPECT_EQ(kPem, *bytes);
  EXPECT_EQ(prefix + "/ca.pem (SSL_CERT_FILE): the TLS library could not read the certificates in it",
            plugin::CaFileRefused(Root() + "/ca.pem", "SSL_CERT_FILE"));
}

TEST_F(SystemCaTest, ANamedPipeAsCaFileOrEntryIsRefusedUnopened) {
  KX_SKIP_ON_WINDOWS("no named pipes in the file system");
#ifndef _WIN32
  ASSERT_EQ(0, mkfifo((root_ / "fifo.pem").c_str(), 0600));
  common::Result<std::string> bytes = plugin::ReadCaFile(Root() + "/fifo.pem", "SSL_CERT_FILE");
  ASSERT_FALSE(bytes);
  EXPECT_EQ("error setting certificate file: " + Root() +
                "/fifo.pem (SSL_CERT_FILE): not a regular file but a named pipe (FIFO)",
            bytes.error().text);

  Put("/certs/5ed36f99.0", kPem);
  ASSERT_EQ(0, mkfifo((root_ / "certs/0123abcd.0").c_str(), 0600));
  common::Status refused = plugin::CheckCaDirs(Root() + "/certs", "SSL_CERT_DIR");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ("error setting certificate path: " + Root() +
                "/certs (SSL_CERT_DIR): 0123abcd.0 is not a regular file but a named pipe (FIFO)",
            refused.error().text);
  // A link to a named pipe is refused likewise; other names are not looked at.
  fs::remove(root_ / "certs/0123abcd.0");
  fs::create_symlink(root_ / "fifo.pem", root_ / "certs/0123abcd.1");
  refused = plugin::CheckCaDirs(Root() + "/certs", "SSL_CERT_DIR");
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(std::string::npos, refused.error().text.find("0123abcd.1 is not a regular file but a named pipe")) << refused.error().text;
  fs::remove(root_ / "certs/0123abcd.1");
  fs::create_symlink(root_ / "fifo.pem", root_ / "certs/fifo.pem");
  EXPECT_TRUE(plugin::CheckCaDirs(Root() + "/certs", "SSL_CERT_DIR").ok());
#endif
}

TEST_F(SystemCaTest, CaDirectoriesAreCheckedOneByOne) {
  Put("/a/5ed36f99.0", kPem);
  Put("/b/README", "");
  Put("/file.pem", kPem);
  fs::create_directories(root_ / "c/0123abcd.0");
  const std::string sep(1, platform::kCaDirSeparator);
  EXPECT_TRUE(plugin::CheckCaDirs(Root() + "/a", "SSL_CERT_DIR").ok());
  EXPECT_TRUE(plugin::CheckCaDirs(Root() + "/a" + sep + sep + Root() + "/b", "SSL_CERT_DIR").ok());
  // A link that leads nowhere is passed over, as the TLS library passes it over.
  std::error_code ec;
  fs::create_symlink(root_ / "nowhere.pem", root_ / "a/0123abcd.0", ec);
  EXPECT_TRUE(plugin::CheckCaDirs(Root() + "/a", "SSL_CERT_DIR").ok());

  const std::string prefix = "error setting certificate path: " + Root();
  struct Case {
    std::string dirs, error;
  } cases[] = {
      {Root() + "/missing", "/missing (SSL_CERT_DIR): no such file or directory"},
      {Root() + "/a" + sep + Root() + "/file.pem", "/file.pem (SSL_CERT_DIR): not a directory but a file"},
      {Root() + "/c", "/c (SSL_CERT_DIR): 0123abcd.0 is not a regular file but a directory"},
  };
  for (const auto& c : cases) {
    common::Status refused = plugin::CheckCaDirs(c.dirs, "SSL_CERT_DIR");
    ASSERT_FALSE(refused.ok()) << c.dirs;
    EXPECT_EQ(prefix + c.error, refused.error().text);
  }
}

// Certificates are found in a directory only under their subject's hash: one with none such
// cannot serve as the only source of trust (c_rehash never run), though it may sit beside a
// bundle or another directory that has them.
TEST_F(SystemCaTest, ADirectoryWithoutHashedCertificatesIsRefusedAsTheOnlySource) {
  Put("/plain/company-ca.pem", kPem);
  fs::create_directories(root_ / "empty");
  Put("/a/5ed36f99.0", kPem);
  const std::string sep(1, platform::kCaDirSeparator);
  const std::string advice =
      ": no hashed certificate in it (a file named HHHHHHHH.0 after its subject's hash); make them with \"openssl "
      "rehash ";
  struct Case {
    std::string dirs, error;  // error empty: accepted
  } cases[] = {
      {Root() + "/plain", Root() + "/plain (SSL_CERT_DIR)" + advice + Root() + "/plain\" (or c_rehash)"},
      {Root() + "/empty", Root() + "/empty (SSL_CERT_DIR)" + advice + Root() + "/empty\" (or c_rehash)"},
      {Root() + "/plain" + sep + Root() + "/empty",
       Root() + "/plain" + sep + Root() + "/empty (SSL_CERT_DIR)" + advice + Root() + "/plain " + Root() +
           "/empty\" (or c_rehash)"},
      {Root() + "/plain" + sep + Root() + "/a", ""},
  };
  for (const auto& c : cases) {
    common::Status checked = plugin::CheckCaDirs(c.dirs, "SSL_CERT_DIR", true);
    if (c.error.empty()) {
      EXPECT_TRUE(checked.ok()) << checked.error().text;
    } else {
      ASSERT_FALSE(checked.ok()) << c.dirs;
      EXPECT_EQ("error setting certificate path: " + c.error, checked.error().text);
    }
    // Beside a bundle, such a directory adds nothing but does no harm.
    EXPECT_TRUE(plugin::CheckCaDirs(c.dirs, "SSL_CERT_DIR", false).ok()) << c.dirs;
  }
}

}  // namespace
