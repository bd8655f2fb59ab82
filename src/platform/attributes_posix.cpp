#include "platform/attributes_posix.h"

#include <sys/types.h>
#if __has_include(<sys/xattr.h>)
#include <sys/xattr.h>
#elif defined(__APPLE__)
// The macOS release is built with Zig, whose macOS headers leave out <sys/xattr.h> (it is in
// Apple's SDK); libSystem has the calls, declared here as that header does.
extern "C" {
ssize_t flistxattr(int fd, char* namebuff, size_t size, int options);
ssize_t fgetxattr(int fd, const char* name, void* value, size_t size, u_int32_t position, int options);
int fsetxattr(int fd, const char* name, const void* value, size_t size, u_int32_t position, int options);
}
#endif

#include <cerrno>
#include <string>
#include <string_view>

namespace platform {
namespace {

// macOS has the same calls with a position and options more.
ssize_t List(int fd, char* names, size_t size) {
#ifdef __APPLE__
  return ::flistxattr(fd, names, size, 0);
#else
  return ::flistxattr(fd, names, size);
#endif
}

ssize_t Get(int fd, const char* name, void* value, size_t size) {
#ifdef __APPLE__
  return ::fgetxattr(fd, name, value, size, 0, 0);
#else
  return ::fgetxattr(fd, name, value, size);
#endif
}

int Set(int fd, const char* name, const void* value, size_t size) {
#ifdef __APPLE__
  return ::fsetxattr(fd, name, value, size, 0, 0);
#else
  return ::fsetxattr(fd, name, value, size, 0);
#endif
}

bool NotSupported(int error) { return error == ENOTSUP || error == EOPNOTSUPP; }

bool Missing(int error) {
#ifdef ENOATTR
  if (error == ENOATTR) return true;
#endif
  return error == ENODATA;
}

#ifdef __linux__
// A file's ACL, which a new file takes from its directory's default ACL.
constexpr char kAccessAcl[] = "system.posix_acl_access";

int RemoveAccessAcl(int fd) {
  if (::fremovexattr(fd, kAccessAcl) == 0) return 0;
  return Missing(errno) || NotSupported(errno) ? 0 : errno;
}
#else
// macOS keeps ACLs apart from the extended attributes.
constexpr char kAccessAcl[] = "";

int RemoveAccessAcl(int) { return 0; }
#endif

// Reads a list or a value whose size may change between asking and reading.
template <typename Read>
int ReadGrowing(std::string& into, const Read& read) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    const ssize_t size = read(nullptr, 0);
    if (size < 0) return errno;
    into.resize(static_cast<size_t>(size));
    const ssize_t got = read(into.data(), into.size());
    if (got >= 0) {
      into.resize(static_cast<size_t>(got));
      return 0;
    }
    if (errno != ERANGE) return errno;
  }
  return ERANGE;
}

}  // namespace

int CopyExtendedAttributes(int from, int to) {
  std::string names;
  if (const int error = ReadGrowing(names, [&](char* buffer, size_t size) { return List(from, buffer, size); })) {
    return NotSupported(error) ? 0 : error;
  }
  std::string value;
  bool has_acl = false;
  for (size_t at = 0; at < names.size();) {
    const std::string name(names.c_str() + at);
    at += name.size() + 1;
    if (name.empty()) continue;
    const bool system_set = std::string_view(name).substr(0, 9) == "security.";
    int error = ReadGrowing(value, [&](char* buffer, size_t size) { return Get(from, name.c_str(), buffer, size); });
    if (Missing(error)) continue;  // removed meanwhile
    if (name == kAccessAcl) has_acl = true;
    if (error == 0 && Set(to, name.c_str(), value.data(), value.size()) != 0) error = errno;
    if (error != 0 && !system_set) return error;
  }
  // An ACL the new file took from its directory would grant access the old file did not.
  return has_acl ? 0 : RemoveAccessAcl(to);
}

}  // namespace platform
