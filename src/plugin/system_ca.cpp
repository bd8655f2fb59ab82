#include "plugin/system_ca.h"

#include <array>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace plugin {

using common::Error;
using common::Result;
namespace {

// In order of preference; the first that exists wins.
constexpr std::array kBundles = {
    "/etc/ssl/certs/ca-certificates.crt",                 // Debian, Ubuntu, Arch, Alpine
    "/etc/pki/tls/certs/ca-bundle.crt",                   // Fedora, RHEL, CentOS
    "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem",  // Fedora, RHEL (the extracted form)
    "/etc/ssl/ca-bundle.pem",                             // openSUSE, SLES
    "/etc/ssl/cert.pem",                                  // Alpine, the BSDs
};
constexpr std::array kHashedDirs = {
    "/etc/ssl/certs",                  // Debian, Ubuntu, Alpine
    "/etc/pki/tls/certs",              // older RHEL
    "/var/lib/ca-certificates/openssl",  // openSUSE
};

bool NonEmptyFile(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error) && std::filesystem::file_size(path, error) > 0 && !error;
}

// OpenSSL looks certificates up in a directory by subject hash: files named HHHHHHHH.N.
bool IsHashName(const char* name) {
  int i = 0;
  for (; i < 8; ++i) {
    if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
  }
  if (name[i++] != '.' || !std::isdigit(static_cast<unsigned char>(name[i]))) return false;
  while (std::isdigit(static_cast<unsigned char>(name[i]))) ++i;
  return name[i] == '\0';
}

bool HashedDir(const std::string& path) {
  std::error_code error;
  for (std::filesystem::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
    if (IsHashName(it->path().filename().string().c_str())) return true;
  }
  return false;
}

}  // namespace

Result<CaLocation> FindSystemCa(const std::string& root) {
  for (const char* bundle : kBundles) {
    if (std::string path = root + bundle; NonEmptyFile(path)) return CaLocation{path, ""};
  }
  for (const char* dir : kHashedDirs) {
    if (std::string path = root + dir; HashedDir(path)) return CaLocation{"", path};
  }
  return Error{
      "no CA certificates found in the system's usual places; set SSL_CERT_FILE to a CA bundle "
      "or SSL_CERT_DIR to a directory of hashed certificates"};
}

}  // namespace plugin
