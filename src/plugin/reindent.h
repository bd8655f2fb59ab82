// Re-indentation of JSON answers for the console.
#pragma once

#include <cstddef>
#include <string>

#include "common/result.h"

namespace plugin {

using common::Result;

// Re-lays a JSON text token by token (two spaces per level), appending a line feed; a text
// that is not valid JSON gives a single line feed. The indentation grows with the square of
// the nesting depth, so a re-laid text larger than `limit` bytes is refused with an error
// rather than built.
inline constexpr size_t kReindentLimit = size_t{64} << 20;
Result<std::string> Reindent(const std::string& body, size_t limit = kReindentLimit);

}  // namespace plugin
