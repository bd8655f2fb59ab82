#include <algorithm>

#include "platform/files.h"
#include "platform/input_file.h"

namespace platform {

using common::Error;
using common::Result;
namespace {

constexpr size_t kChunk = size_t{1} << 16;

std::string SizeText(size_t bytes) {
  if (bytes >= (size_t{1} << 30) && bytes % (size_t{1} << 30) == 0) return std::to_string(bytes >> 30) + " GiB";
  if (bytes >= (size_t{1} << 20) && bytes % (size_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

// Makes `bytes` at least `wanted` bytes long, keeping its first `used`: doubling, but never
// past `limit`. A fresh string takes about what is asked for, where growing the old one might
// round up to twice its size.
void Grow(std::string& bytes, size_t used, size_t wanted, size_t limit) {
  const size_t size = std::min(std::max({wanted, bytes.size() * 2, kChunk}), limit);
  std::string bigger(size, '\0');
  bigger.replace(0, used, bytes, 0, used);
  bytes.swap(bigger);
}

}  // namespace

Result<std::string> ReadFile(const std::string& path, size_t cap) {
  Result<InputFile> file = InputFile::Open(path);
  if (!file) return Error{"open " + path + ": " + file.error().text};
  const Error too_large{"read " + path + ": the file is larger than " + SizeText(cap)};
  std::string bytes;
  Result<std::optional<uint64_t>> size = file->RegularSize();
  if (!size) return Error{"read " + path + ": " + size.error().text};
  if (*size) {
    // Sized up front, a byte more so that the read that finds the end needs no more room; a
    // file that grows meanwhile goes on growing the string under the same cap.
    if (**size > cap) return too_large;
    bytes.resize(static_cast<size_t>(**size) + 1);
  }
  // Read straight into the result, on the heap: a buffer on the stack is what a process under
  // a memory limit (ulimit -v) may be unable to grow its stack for.
  size_t used = 0;
  for (;;) {
    if (used == bytes.size()) {
      if (used > cap) return too_large;
      Grow(bytes, used, used + 1, cap + 1);
    }
    Result<size_t> got = file->Read(bytes.data() + used, bytes.size() - used);
    if (!got) return Error{"read " + path + ": " + got.error().text};  // a directory fails here
    if (*got == 0) break;
    used += *got;
  }
  if (used > cap) return too_large;
  bytes.resize(used);
  return bytes;
}

}  // namespace platform
