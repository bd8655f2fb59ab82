// A message of fixed text around one word the user gave, such as
// "Unexpected command (" WORD ") for setting, try --help to see commands".
#pragma once

#include <string>
#include <string_view>

namespace plugin {

struct Phrase {
  std::string_view before;
  std::string_view after;

  std::string With(std::string_view word) const {
    return std::string(before).append(word).append(after);
  }
};

}  // namespace plugin
