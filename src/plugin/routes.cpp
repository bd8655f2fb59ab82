#include "plugin/routes.h"

#include "plugin/kx_cli.h"

namespace plugin {

using common::Status;
using common::Fail;
namespace {

template <class Entry>
const Entry* Find(std::span<const Entry> table, std::string_view word) {
  for (const Entry& entry : table) {
    if (entry.word == word) return &entry;
  }
  return nullptr;
}

Status Print(KestrixCmd& cmd, std::string_view text) {
  cmd.console.out << text << '\n';
  return std::nullopt;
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

Status RunGroup(KestrixCmd& cmd, const Group& group) {
  if (cmd.args.size() < 3) return Print(cmd, group.help);
  if (const Route* route = FindRoute(group.routes, cmd.args[2])) return (cmd.*route->handler)();
  return Fail(group.unknownSubcommand.With(cmd.args[2]));
}

Status GroupHelp(KestrixCmd& cmd, const Group& group) {
  if (cmd.args.size() < 4) return Print(cmd, group.help);
  if (const HelpEntry* entry = FindHelp(group.subcommandHelp, cmd.args[3])) {
    return Print(cmd, entry->text);
  }
  return Fail(group.unknownHelp.With(cmd.args[3]));
}

}  // namespace plugin
