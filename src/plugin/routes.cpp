/*
 * Routes the words of a kx command line to the handler that runs them, and answers help requests
 * from the same tables. A group is looked up by args[1] and its row by args[2]; the row then
 * decides whether its handler gets the call untouched or a new one carrying parsed options.
 * Parsing fills an OptionValues, which handlers later query by option name. An unknown word ends
 * in the group's own error text, and a missing one prints the group's help.
 */
#include "plugin/routes.h"

#include <algorithm>

#include "plugin/flags.h"
#include "plugin/kx_cli.h"

namespace plugin {

using common::Fail;

namespace {

// The groups in the order of the usage text; both routing and "cf kx help GROUP" read them.
constexpr const Group* kGroupTable[] = {&kSettingGroup, &kProfileGroup, &kLoglevelGroup, &kTrailGroup};

// Text returns a reference, so an unknown name needs a string that outlives the call.
const std::string kNoText;

}  // namespace

const std::span<const Group* const> kGroups = kGroupTable;

// Each vector gets one slot per row, so a position found by index fits all of them.
OptionValues::OptionValues(std::span<const OptionRow> rows)
    : rows_(rows), texts_(rows.size()), numbers_(rows.size()), switches_(rows.size()), given_(rows.size()) {}

// Takes either spelling, so "file" and "f" give the same position. The row count means not found,
// which the getters turn into an empty text, 0 or false.
size_t OptionValues::index(std::string_view name) const {
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].name == name || rows_[i].alias == name) return i;
  }
  return rows_.size();
}

const std::string& OptionValues::Text(std::string_view name) const {
  const size_t i = index(name);
  return i < texts_.size() ? texts_[i] : kNoText;
}

int64_t OptionValues::Number(std::string_view name) const {
  const size_t i = index(name);
  return i < numbers_.size() ? numbers_[i] : 0;
}

bool OptionValues::Switch(std::string_view name) const {
  const size_t i = index(name);
  return i < switches_.size() && switches_[i].on;
}

bool OptionValues::Given(std::string_view name) const {
  const size_t i = index(name);
  return i < given_.size() && given_[i];
}

Status ParseOptions(std::string_view command, std::span<const OptionRow> rows,
                    const std::vector<std::string>& words, std::ostream& err, OptionValues& values) {
  // Sized before any flag is bound: the flags write into these slots, so the vectors must not be
  // replaced or resized until Parse is done.
  values = OptionValues(rows);
  FlagSet flags(std::string(command), err);
  for (size_t i = 0; i < rows.size(); ++i) {
    const OptionRow& row = rows[i];
    const std::string usage(row.usage);
    // Both spellings are bound to the same slot, so with -f and --file it makes no difference to
    // the reader which was typed.
    for (std::string_view name : {row.name, row.alias}) {
      if (name.empty()) continue;
      if (row.kind == OptionRow::kText) {
        flags.StringVar(values.texts_[i], std::string(name), usage);
      } else if (row.kind == OptionRow::kSwitch) {
        flags.BoolVar(values.switches_[i].on, std::string(name), usage);
      } else {
        flags.IntVar(values.numbers_[i], std::string(name), usage);
      }
    }
  }
  if (Status parsed = flags.Parse(words); !parsed.ok()) return parsed;
  values.rest_ = flags.Args();
  // Recorded apart from the values, so a handler can tell an option left out from one given as
  // empty, 0 or false.
  for (size_t i = 0; i < rows.size(); ++i) {
    values.given_[i] = flags.Given(std::string(rows[i].name)) ||
                       (!rows[i].alias.empty() && flags.Given(std::string(rows[i].alias)));
  }
  return {};
}

Call::Call(const KestrixCmd& c, const std::vector<std::string>& a, Output out, OptionValues o)
    : cmd(c), login(c.login()), console(c.console), args(a), output(out), options(std::move(o)) {}

std::string Call::word(size_t i) const { return i < args.size() ? args[i] : std::string(); }

std::vector<std::string> Call::wordsFrom(size_t i) const {
  // Checked first, because an iterator moved past the end would be undefined.
  if (i >= args.size()) return {};
  return std::vector<std::string>(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
}

host::CliConnection* Call::cli() const { return cmd.cli(); }

Result<HttpResponse> Call::doRequest(HttpRequest request) const { return cmd.doRequest(std::move(request)); }

Result<HttpResponse> Call::doRequestOk(HttpRequest request) const {
  return cmd.doRequestOk(std::move(request));
}

Status RunGroup(const Group& group, const Call& call) {
  if (call.args.size() < 3) {
    call.console.out << group.help << '\n';
    return {};
  }
  if (const Subcommand* row = FindRow(group.rows, call.args[2])) return RunRow(group, *row, call);
  return Fail(group.unknownSubcommand.With(call.args[2]));
}

Status GroupHelp(const Group& group, const Call& call) {
  if (call.args.size() < 4) {
    call.console.out << group.help << '\n';
    return {};
  }
  if (const Subcommand* row = FindHelpTopic(group.rows, call.args[3])) {
    call.console.out << row->help << '\n';
    return {};
  }
  return Fail(group.unknownHelp.With(call.args[3]));
}

Status RunRow(const Group& group, const Subcommand& row, const Call& call) {
  // Such a row sees its options as plain words in args; nothing is parsed or refused here.
  if (row.words == Words::kAsGiven) return row.handler(call);
  OptionValues values;
  const std::string command = "kx " + std::string(group.word) + " " + std::string(row.word);
  // Options start after the group and row words: "kx profile diff -f a.yaml" parses {"-f",
  // "a.yaml"}.
  if (Status parsed = ParseOptions(command, row.options, call.wordsFrom(3), call.console.err, values);
      !parsed.ok()) {
    return parsed;
  }
  return row.handler(Call(call.cmd, call.args, call.output, std::move(values)));
}

const Subcommand* FindRow(std::span<const Subcommand> rows, std::string_view word) {
  const auto found = std::find_if(rows.begin(), rows.end(), [&](const Subcommand& row) { return row.word == word; });
  return found == rows.end() ? nullptr : &*found;
}

// A row without help text counts as unknown here, though RunGroup still runs it.
const Subcommand* FindHelpTopic(std::span<const Subcommand> rows, std::string_view word) {
  const Subcommand* row = FindRow(rows, word);
  return row != nullptr && !row->help.empty() ? row : nullptr;
}

const Subcommand* FindCommand(const std::vector<std::string>& args) {
  if (args.size() < 3) return nullptr;
  const Group* group = FindGroup(kGroups, args[1]);
  return group == nullptr ? nullptr : FindRow(group->rows, args[2]);
}

const Group* FindGroup(std::span<const Group* const> groups, std::string_view word) {
  for (const Group* group : groups) {
    if (group->word == word) return group;
  }
  return nullptr;
}

}  // namespace plugin
