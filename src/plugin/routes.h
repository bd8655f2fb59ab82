// The command groups as data: each group is one table of rows (word, help text, handler,
// options) in a file of its own, and one dispatcher runs every group the same way. A new
// subcommand or option is one row and one function; nothing of a group is written twice.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "plugin/console.h"
#include "plugin/http_client.h"
#include "plugin/json_output.h"
#include "plugin/phrase.h"

namespace host {
class CliConnection;
}

namespace plugin {

using common::Status;
using common::Result;

class KestrixCmd;
class Call;

// What checkLogin learns from the host: the service URL (no trailing slash), the access
// token, and the GUIDs of the targeted space and org.
struct LoginContext {
  std::string AuthURL;
  std::string AccessToken;
  std::string ProjectId;
  std::string OrgId;
  // The targeted space's name as the host gave it with ProjectId: the space a name resolves to
  // when the host cannot look names up.
  std::string SpaceName;
};

using Handler = Status (*)(const Call& call);

// One option of a subcommand: a long name and its short alias on the same value.
struct OptionRow {
  enum Kind { kText, kNumber, kSwitch };  // a switch takes no value: given is true
  std::string_view name;   // "file"
  std::string_view alias;  // "f"
  Kind kind;
  std::string_view usage;  // the listing's line for both names
};

// How a subcommand reads the words after it.
enum class Words {
  kAsGiven,  // positional words, read by the handler itself; no option parser
  kOptions,  // an option set named "kx GROUP WORD" of the row's options (which may be none)
};

struct Subcommand {
  std::string_view word;                  // word 2: "create"
  std::string_view help;                  // "cf kx GROUP help WORD"; empty: not a help topic
  Handler handler;
  Words words = Words::kAsGiven;
  std::span<const OptionRow> options = {};
  // A row that reads accepts --output json and KX_OUTPUT=json (unlisted, beside its options)
  // and then writes one JSON document on stdout and its failures on stderr.
  bool reads = false;
};

struct Group {
  std::string_view word;               // after "kx": "setting"
  Handler command;                     // the group's router, which calls RunGroup
  std::string_view help;               // "cf kx GROUP", "cf kx help GROUP", "cf kx GROUP help"
  std::span<const Subcommand> rows;    // word 2: the subcommands, "help" among them
  Phrase unknownSubcommand;            // word 2 names no row
  Phrase unknownHelp;                  // word 3 names no help topic
};

// The values an option set gave one call, by the option's long name.
class OptionValues {
 public:
  OptionValues() = default;
  explicit OptionValues(std::span<const OptionRow> rows);

  // Empty or 0 when the option is unknown or was not given.
  const std::string& Text(std::string_view name) const;
  int64_t Number(std::string_view name) const;
  // Whether a switch was turned on.
  bool Switch(std::string_view name) const;
  // The words after the options (the files of profile check).
  const std::vector<std::string>& Rest() const { return rest_; }
  // Whether the words assigned the option under either of its names.
  bool Given(std::string_view name) const;

 private:
  friend Status ParseOptions(std::string_view command, std::span<const OptionRow> rows,
                             const std::vector<std::string>& words, std::ostream& err,
                             OptionValues& values);
  size_t index(std::string_view name) const;

  std::span<const OptionRow> rows_;
  std::vector<std::string> texts_;
  std::vector<int64_t> numbers_;
  struct SwitchValue {
    bool on = false;  // a bool of its own: FlagSet binds a bool& to it, which vector<bool> has not
  };
  std::vector<SwitchValue> switches_;
  std::vector<bool> given_;
  std::vector<std::string> rest_;
};

// Parses `words` with an option set named `command` that knows `rows`; the parser's
// messages and listing go to `err`.
Status ParseOptions(std::string_view command, std::span<const OptionRow> rows,
                    const std::vector<std::string>& words, std::ostream& err, OptionValues& values);

// One call of a handler: what it may read (the login context, the words, its options) and
// what it may use (the console, the host's lookups, the request sender). The login context
// is the command object's, read-only.
class Call {
 public:
  Call(const KestrixCmd& cmd, const std::vector<std::string>& args, Output output = Output::kText,
       OptionValues options = {});

  const KestrixCmd& cmd;
  const LoginContext& login;
  Console& console;
  const std::vector<std::string>& args;  // without the output option
  Output output;
  OptionValues options;

  // Whether the command writes its result as one JSON document.
  bool Json() const { return output == Output::kJson; }

  // Word `i` of args, or "" when there is none.
  std::string word(size_t i) const;
  // The words from word `i` on (the options of a subcommand start at 3); none past the end.
  std::vector<std::string> wordsFrom(size_t i) const;
  // The host connection; null when the plug-in runs without the host.
  host::CliConnection* cli() const;
  Result<HttpResponse> doRequest(HttpRequest request) const;
  Result<HttpResponse> doRequestOk(HttpRequest request) const;
};

// The groups, each described in its own file, and the top-level table in the order of the
// usage text.
extern const Group kSettingGroup;
extern const Group kProfileGroup;
extern const Group kLoglevelGroup;
extern const Group kTrailGroup;
extern const std::span<const Group* const> kGroups;

// "cf kx GROUP [WORD ...]": the group's help without a word, else the row WORD names, else
// the group's unknown-subcommand error.
Status RunGroup(const Group& group, const Call& call);
// "cf kx GROUP help [WORD]": the group's help without a word, else the help of subcommand
// WORD, else the group's unknown-word error.
Status GroupHelp(const Group& group, const Call& call);
// Runs one row: its options parsed from word 3 on when it has an option set, then its handler.
Status RunRow(const Group& group, const Subcommand& row, const Call& call);

// Lookups by exact, case-sensitive word; nullptr when nothing matches. A help topic is a row
// with a help text.
const Subcommand* FindRow(std::span<const Subcommand> rows, std::string_view word);
const Subcommand* FindHelpTopic(std::span<const Subcommand> rows, std::string_view word);
// The row that words 1 and 2 of a command line name ("kx GROUP WORD"), if any.
const Subcommand* FindCommand(const std::vector<std::string>& args);
const Group* FindGroup(std::span<const Group* const> groups, std::string_view word);

}  // namespace plugin
