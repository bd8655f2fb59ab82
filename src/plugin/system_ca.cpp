#include "plugin/system_ca.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/input_file.h"
#include "platform/tls.h"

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

// A system error as the rest of kx words one: the system's text, first letter in lower case.
std::string ErrorText(const std::error_code& error) {
  std::string text = error.message();
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' && !(text.size() > 1 && text[1] >= 'A' && text[1] <= 'Z')) {
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
  return text;
}

// What a thing that is no regular file is, for "not a regular file but ...".
std::string KindText(std::filesystem::file_type type) {
  switch (type) {
    case std::filesystem::file_type::directory:
      return "a directory";
    case std::filesystem::file_type::fifo:
      return "a named pipe (FIFO)";
    case std::filesystem::file_type::socket:
      return "a socket";
    case std::filesystem::file_type::block:
    case std::filesystem::file_type::character:
      return "a device";
    default:
      return "something else";
  }
}

// PATH, with the variable that named it in brackets.
std::string Named(const std::string& path, std::string_view from) {
  return from.empty() ? path : path + " (" + std::string(from) + ")";
}

std::string FileError(const std::string& path, std::string_view from, const std::string& reason) {
  return "error setting certificate file: " + Named(path, from) + ": " + reason;
}

std::string DirError(const std::string& dir, std::string_view from, const std::string& reason) {
  return "error setting certificate path: " + Named(dir, from) + ": " + reason;
}

// Whether a thing is a regular file, by its status only (links followed): a named pipe must
// not be opened, since opening one for reading waits for a writer. Nothing when it is one.
std::optional<std::string> NotARegularFile(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (error) return ErrorText(error);
  if (status.type() != std::filesystem::file_type::regular) {
    return "not a regular file but " + KindText(status.type());
  }
  return std::nullopt;
}

}  // namespace

Result<std::string> ReadCaFile(const std::string& path, std::string_view from) {
  if (std::optional<std::string> problem = NotARegularFile(path)) return Error{FileError(path, from, *problem)};
  Result<platform::InputFile> file = platform::InputFile::Open(path);
  if (!file) return Error{FileError(path, from, file.error().text)};
  const std::string too_large = "the file is larger than " + std::to_string(kMaxCaFileBytes >> 20) + " MiB";
  Result<std::optional<uint64_t>> size = file->RegularSize();
  if (!size) return Error{FileError(path, from, size.error().text)};
  if (*size && **size > kMaxCaFileBytes) return Error{FileError(path, from, too_large)};
  // Read straight into the result, on the heap: a large buffer on the stack is what a
  // process under a memory limit (ulimit -v) cannot grow its stack for.
  std::string bytes(*size ? static_cast<size_t>(**size) + 1 : size_t{1} << 16, '\0');
  size_t used = 0;
  for (;;) {
    if (used == bytes.size()) {
      if (used > kMaxCaFileBytes) return Error{FileError(path, from, too_large)};
      bytes.resize(std::min(kMaxCaFileBytes + 1, used * 2));
    }
    Result<size_t> got = file->Read(bytes.data() + used, bytes.size() - used);
    if (!got) return Error{FileError(path, from, got.error().text)};
    if (*got == 0) break;
    used += *got;
  }
  if (used > kMaxCaFileBytes) return Error{FileError(path, from, too_large)};
  bytes.resize(used);
  if (bytes.empty()) return Error{FileError(path, from, "the file is empty")};
  // The TLS libraries read certificates in PEM form only.
  if (bytes.find("-----BEGIN ") == std::string::npos) {
    return Error{FileError(path, from, "no PEM certificate in it (no \"-----BEGIN\" line)")};
  }
  return bytes;
}

common::Status CheckCaDirs(const std::string& dirs, std::string_view from, bool only_source) {
  bool hashed = false;      // a hashed entry was seen
  bool unlisted = false;    // a directory could not be listed: what it holds is unknown
  std::string rehash_args;  // the directories, as `openssl rehash` takes them
  for (size_t start = 0; start <= dirs.size();) {
    size_t end = dirs.find(platform::kCaDirSeparator, start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = dirs.substr(start, end - start);
    start = end + 1;
    if (dir.empty()) continue;  // OpenSSL passes over an empty entry too
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(dir, error);
    if (error) return Error{DirError(dir, from, ErrorText(error))};
    if (status.type() != std::filesystem::file_type::directory) {
      return Error{DirError(dir, from, "not a directory but " +
                                           (status.type() == std::filesystem::file_type::regular
                                                ? std::string("a file")
                                                : KindText(status.type())))};
    }
    rehash_args += (rehash_args.empty() ? "" : " ") + dir;
    // A directory that cannot be listed is passed over: its entries cannot be seen here.
    for (std::filesystem::directory_iterator it(dir, error), done; !error && it != done; it.increment(error)) {
      const std::string name = it->path().filename().string();
      if (!IsHashName(name.c_str())) continue;
      hashed = true;
      std::error_code entry_error;
      const std::filesystem::file_status entry = std::filesystem::status(it->path(), entry_error);
      if (entry_error) continue;  // a link that leads nowhere: the TLS library finds nothing there either
      if (entry.type() != std::filesystem::file_type::regular) {
        return Error{DirError(dir, from, name + " is not a regular file but " + KindText(entry.type()))};
      }
    }
    if (error) unlisted = true;
  }
  // The TLS library finds a certificate in a directory only under its subject's hash: with no
  // such name there, every peer would fail later as "unable to get local issuer certificate".
  if (only_source && !hashed && !unlisted) {
    return Error{DirError(dirs, from,
                          "no hashed certificate in it (a file named HHHHHHHH.0 after its subject's hash); "
                          "make them with \"openssl rehash " + rehash_args + "\" (or c_rehash)")};
  }
  return {};
}

std::string CaFileRefused(const std::string& path, std::string_view from, bool memory_short) {
  return FileError(path, from, memory_short ? "not enough memory to read the certificates in it"
                                            : "the TLS library could not read the certificates in it");
}

std::string CaDirRefused(const std::string& dir, std::string_view from, const std::string& reason) {
  return DirError(dir, from, reason);
}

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
