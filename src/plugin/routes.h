// Route and help tables of the command groups: one array of (word, handler) per group and
// one of (word, text) per help command, looked up by exact, case-sensitive match.
#pragma once

#include <span>
#include <string_view>

#include "common/result.h"

namespace kx {

class KestrixCmd;

struct Route {
  std::string_view word;
  Status (KestrixCmd::*handler)();
};

struct HelpEntry {
  std::string_view word;
  std::string_view text;
};

// The entry for `word`, or nullptr.
inline const Route* FindRoute(std::span<const Route> table, std::string_view word) {
  for (const Route& route : table) {
    if (route.word == word) return &route;
  }
  return nullptr;
}

// The entry for `word`, or nullptr.
inline const HelpEntry* FindHelp(std::span<const HelpEntry> table, std::string_view word) {
  for (const HelpEntry& entry : table) {
    if (entry.word == word) return &entry;
  }
  return nullptr;
}

}  // namespace kx
