// The command groups as data: each group is described once, in its own file (its help, its
// subcommand routes and help texts, its texts for an unknown word); the command object runs
// them all the same way (KestrixCmd::RunGroup). The handlers are members of the command
// object, named here without its definition so that this header needs nothing of it.
#pragma once

#include <span>
#include <string_view>

#include "common/result.h"
#include "plugin/phrase.h"

namespace plugin {

using common::Status;

class KestrixCmd;

struct Route {
  std::string_view word;
  Status (KestrixCmd::*handler)();
};

struct HelpEntry {
  std::string_view word;
  std::string_view text;
};

struct Group {
  std::string_view word;                      // after "kx": "setting"
  Status (KestrixCmd::*command)();            // the group's entry, which calls RunGroup
  std::string_view help;                      // "cf kx GROUP", "cf kx help GROUP", "cf kx GROUP help"
  std::span<const Route> routes;              // word 2: the subcommands, "help" among them
  std::span<const HelpEntry> subcommandHelp;  // word 3 of "cf kx GROUP help WORD"
  Phrase unknownSubcommand;                   // word 2 names no route
  Phrase unknownHelp;                         // word 3 names no subcommand
};

// The groups, each described in its own file.
extern const Group kSettingGroup;
extern const Group kProfileGroup;
extern const Group kLoglevelGroup;
extern const Group kTrailGroup;

// Lookups by exact, case-sensitive word; nullptr when nothing matches.
const Route* FindRoute(std::span<const Route> table, std::string_view word);
const HelpEntry* FindHelp(std::span<const HelpEntry> table, std::string_view word);
const Group* FindGroup(std::span<const Group* const> groups, std::string_view word);

}  // namespace plugin
