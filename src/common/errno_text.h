// The wording of a system error number as every room shows it: the system's own text with
// its first letter in lower case, as Go writes them ("connection refused", "no such file or
// directory"); a text that opens with an acronym ("RFS specific error") keeps it.
#pragma once

#include <cstring>
#include <string>

namespace common {

inline std::string ErrnoText(int error) {
  std::string text = std::strerror(error);
  const auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
  if (!text.empty() && upper(text[0]) && !(text.size() > 1 && upper(text[1]))) {
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
  return text;
}

}  // namespace common
