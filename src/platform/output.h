// Writing to a descriptor directly, below the C and C++ stream buffers, so that the first
// error is seen and kept (plugin/fd_output.h builds stdout on it).
#pragma once

#include <cstddef>

namespace platform {

inline constexpr int kStdoutFd = 1;

// Writes every byte; 0, or the errno of the first failed write (std::strerror words it).
int WriteAll(int fd, const char* bytes, size_t size);

// Opens the null device on each of the descriptors 0, 1 and 2 that is closed, so that no file
// opened later lands there and receives our output; writing to such a descriptor still fails,
// as it would have on the closed one. On Windows the standard descriptors are also switched to
// binary, so that every byte goes out as written (no CR before each LF).
void ReserveStandardDescriptors();

}  // namespace platform
