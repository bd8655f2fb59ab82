#include "plugin/system_ca.h"

#include <cctype>
#include <filesystem>
#include <system_error>

namespace plugin {

using common::Error;
using common::Result;
namespace {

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

Result<CaLocation> FindSystemCa(const std::string& root, const platform::CaPlaces& places) {
  for (const char* bundle : places.bundles) {
    if (std::string path = root + bundle; NonEmptyFile(path)) return CaLocation{path, ""};
  }
  for (const char* dir : places.hashed_dirs) {
    if (std::string path = root + dir; HashedDir(path)) return CaLocation{"", path};
  }
  return Error{
      "no CA certificates found in the system's usual places; set SSL_CERT_FILE to a CA bundle "
      "or SSL_CERT_DIR to a directory of hashed certificates"};
}

}  // namespace plugin
