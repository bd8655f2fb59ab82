/*
 * Writes through short and interrupted writes, and fills closed standard descriptors.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/output.h"

namespace platform {

int WriteAll(int fd, const char* bytes, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

void ReserveStandardDescriptors() {
  // Ascending, so that the lower ones are taken already: with 0 and 2 closed, open gives 0, then
  // 2.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open gives the lowest free descriptor, which is this one.
    const int opened = ::open("/dev/null", O_RDONLY);
    if (opened >= 0 && opened != fd) ::close(opened);
  }
}

}  // namespace platform
