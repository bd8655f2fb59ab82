/*
 * Opens a socket that is closed on exec, in one call where SOCK_CLOEXEC exists and otherwise by a
 * following fcntl.
 */
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "common/errno_text.h"
#include "platform/open_socket.h"

namespace platform {

common::Result<intptr_t> OpenSocket(int family, int type, int protocol) {
#ifdef SOCK_CLOEXEC
  const int fd = socket(family, type | SOCK_CLOEXEC, protocol);
  if (fd < 0) return common::Error{common::ErrnoText(errno)};
#else
  const int fd = socket(family, type, protocol);
  if (fd < 0) return common::Error{common::ErrnoText(errno)};
  if (fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) {
    // Saved first, as close may overwrite errno.
    const int err = errno;
    close(fd);
    return common::Error{common::ErrnoText(err)};
  }
#endif
  return intptr_t{fd};
}

}  // namespace platform
