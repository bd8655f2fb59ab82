/*
 * Matches command words against a list of registered options and stores their values straight in
 * the caller's variables. The binding calls reset each target and keep a pointer to it, so they
 * must come before Parse and the targets must outlive it. Parse walks the words from the left,
 * looks each option up with find, and keeps the words after the options for Args. A bad word goes
 * through fail, which prints the message and the listing; targets assigned before it keep their
 * new values.
 */
#include "plugin/flags.h"

#include <algorithm>
#include <limits>

#include "plugin/quote.h"

namespace plugin {

using common::Error;
using common::Status;

FlagSet::FlagSet(std::string name, std::ostream& err) : name_(std::move(name)), err_(err) {}

void FlagSet::StringVar(std::string& target, const std::string& name, const std::string& usage) {
  target.clear();
  options_.push_back(Option{name, usage, &target, nullptr});
}

void FlagSet::IntVar(int64_t& target, const std::string& name, const std::string& usage) {
  target = 0;
  options_.push_back(Option{name, usage, nullptr, &target});
}

void FlagSet::BoolVar(bool& target, const std::string& name, const std::string& usage) {
  target = false;
  options_.push_back(Option{name, usage, nullptr, nullptr, &target});
}

const FlagSet::Option* FlagSet::find(const std::string& name) const {
  for (const Option& option : options_) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

const std::vector<std::string>& FlagSet::Args() const { return rest_; }

bool FlagSet::Given(const std::string& name) const {
  return std::find(given_.begin(), given_.end(), name) != given_.end();
}

Status FlagSet::Parse(const std::vector<std::string>& words) {
  // Only the record of given names starts afresh: targets keep what an earlier Parse stored, and
  // rest_ changes only when parsing succeeds.
  given_.clear();
  size_t i = 0;
  for (; i < words.size(); ++i) {
    const std::string& word = words[i];
    // An empty word or a lone "-" counts as an ordinary argument and ends the options, staying in
    // Args.
    if (word.size() < 2 || word[0] != '-') break;
    size_t dashes = 1;
    if (word[1] == '-') {
      if (word.size() == 2) {  // "--" ends the options and is consumed
        ++i;
        break;
      }
      dashes = 2;
    }
    std::string name = word.substr(dashes);
    // Refuses words such as "---x" and "--=v", whose remainder starts with "-" or "=".
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      return fail("bad flag syntax: " + word);
    }
    bool has_value = false;
    std::string value;
    // The first character cannot be "=", so a name is never empty here.
    if (size_t eq = name.find('=', 1); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
      has_value = true;
    }
    const Option* option = find(name);
    if (option == nullptr) {
      // Reached only when the set defines no option of that name, so a subcommand may bind "h" or
      // "help" for itself.
      if (name == "help" || name == "h") {
        printUsage();
        return Error::Usage();
      }
      return fail("flag provided but not defined: -" + name);
    }
    if (option->flag != nullptr) {
      if (has_value && value != "true" && value != "false") {
        return fail("invalid boolean value " + Quote(value) + " for -" + name + ": parse error");
      }
      *option->flag = !has_value || value == "true";
      given_.push_back(option->name);
      continue;
    }
    // So "-n -5" gives n the value -5, and even "--" is consumed as a value here.
    if (!has_value && i + 1 < words.size()) {
      value = words[++i];  // the next word, whatever it looks like
      has_value = true;
    }
    if (!has_value) return fail("flag needs an argument: -" + name);
    if (option->text != nullptr) {
      *option->text = value;
    } else {
      int64_t number = 0;
      std::string reason;
      if (!ParseInt64(value, number, reason)) {
        return fail("invalid value " + Quote(value) + " for flag -" + name + ": " + reason);
      }
      *option->number = number;
    }
    // Records the name as typed: a short form bound to the same variable counts as given only
    // under its own name.
    given_.push_back(option->name);
  }
  rest_.assign(words.begin() + static_cast<std::ptrdiff_t>(std::min(i, words.size())),
               words.end());
  return {};
}

Status FlagSet::fail(const std::string& message) {
  err_ << message << '\n';
  printUsage();
  return Error::Usage();
}

void FlagSet::printUsage() {
  err_ << "Usage of " << name_ << ":\n";
  std::vector<const Option*> sorted;
  for (const Option& option : options_) sorted.push_back(&option);
  std::sort(sorted.begin(), sorted.end(),
            [](const Option* a, const Option* b) { return a->name < b->name; });
  for (const Option* option : sorted) {
    std::string usage;
    for (char c : option->usage) {
      usage += c;
      if (c == '\n') usage += "    \t";  // keep continuation lines under the first
    }
    err_ << "  -" << option->name;
    if (option->flag == nullptr) err_ << ' ' << (option->text != nullptr ? "string" : "int");
    err_ << "\n    \t" << usage << '\n';
  }
  err_.flush();
}

bool ParseInt64(const std::string& text, int64_t& value, std::string& reason) {
  reason = "invalid syntax";
  size_t i = 0;
  bool negative = false;
  // The sign comes before the base prefix, so "-0x10" reads as -16.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  unsigned base = 10;
  if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    // A bare "0x" leaves no digits and fails at the length check below; "0" alone stays decimal,
    // while "010" is 8.
    i += 2;
  } else if (i + 1 < text.size() && text[i] == '0') {
    base = 8;
    i += 1;
  }
  if (i >= text.size()) return false;
  // Accumulate the magnitude unsigned, as the most negative value has no positive twin.
  uint64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return false;
    }
    if (digit >= base) return false;
    // Tests before multiplying, so the product cannot wrap: after 1844674407370955161 in decimal,
    // a digit 5 still fits in 64 bits and a 6 does not.
    if (magnitude > (std::numeric_limits<uint64_t>::max() - digit) / base) {
      reason = "value out of range";
      return false;
    }
    magnitude = magnitude * base + digit;
  }
  // The negative side reaches one further: 9223372036854775808 is accepted only with a minus sign.
  const uint64_t max = static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + (negative ? 1 : 0);
  if (magnitude > max) {
    reason = "value out of range";
    return false;
  }
  // Negating while unsigned avoids signed overflow for the lowest value; value is written only on
  // success.
  value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

}  // namespace plugin
