#include <algorithm>
#include <array>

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

// Grows `bytes` to hold at least `wanted` bytes, doubling but never past `cap`. A fresh string
// takes exactly what is asked for, where reserve on the old one might round up past it.
void Grow(std::string& bytes, size_t wanted, size_t cap) {
  if (wanted <= bytes.capacity()) return;
  const size_t room = std::min(std::max({wanted, bytes.capacity() * 2, kChunk}), cap);
  std::string bigger;
  bigger.reserve(room);
  bigger.append(bytes);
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
    // Sized up front; a file that grows meanwhile goes on in chunks under the same cap.
    if (**size > cap) return too_large;
    bytes.reserve(static_cast<size_t>(**size));
  }
  std::array<char, kChunk> chunk;
  for (;;) {
    Result<size_t> got = file->Read(chunk.data(), chunk.size());
    if (!got) return Error{"read " + path + ": " + got.error().text};  // a directory fails here
    if (*got == 0) break;
    if (*got > cap - bytes.size()) return too_large;
    Grow(bytes, bytes.size() + *got, cap);
    bytes.append(chunk.data(), *got);
  }
  return bytes;
}

}  // namespace platform
