#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>

#include "platform/output.h"

namespace platform {

int WriteAll(int fd, const char* bytes, size_t size) {
  while (size > 0) {
    const unsigned chunk = static_cast<unsigned>(std::min<size_t>(size, 1u << 30));
    const int n = ::_write(fd, bytes, chunk);
    if (n < 0) return errno;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

void ReserveStandardDescriptors() {
  // Sockets are no descriptors here, so nothing can take a closed one's place; what remains is
  // the C library's text mode, which would add a CR before every LF.
  for (int fd = 0; fd <= 2; ++fd) ::_setmode(fd, _O_BINARY);
}

}  // namespace platform
