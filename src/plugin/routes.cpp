#include "plugin/routes.h"

namespace plugin {

namespace {

template <class Entry>
const Entry* Find(std::span<const Entry> table, std::string_view word) {
  for (const Entry& entry : table) {
    if (entry.word == word) return &entry;
  }
  return nullptr;
}

}  // namespace

const Route* FindRoute(std::span<const Route> table, std::string_view word) { return Find(table, word); }

const HelpEntry* FindHelp(std::span<const HelpEntry> table, std::string_view word) {
  return Find(table, word);
}

const Group* FindGroup(std::span<const Group* const> groups, std::string_view word) {
  for (const Group* group : groups) {
    if (group->word == word) return group;
  }
  return nullptr;
}

}  // namespace plugin
