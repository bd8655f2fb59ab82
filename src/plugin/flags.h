// Option sets of the subcommands: one or two dashes, "=" or next-word values, last one wins.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "common/result.h"

namespace plugin {

using common::Status;

class FlagSet {
 public:
  // `name` heads the usage listing; messages and the listing go to `err`.
  FlagSet(std::string name, std::ostream& err);

  // Binds a text option to `target` (default empty). Call again with another name to add
  // the short form on the same variable.
  void StringVar(std::string& target, const std::string& name, const std::string& usage);
  // Binds a 64-bit whole-number option to `target` (default 0).
  void IntVar(int64_t& target, const std::string& name, const std::string& usage);
  // Binds a switch to `target` (default false): the option alone sets it, "=true" or
  // "=false" say so; it never takes the next word.
  void BoolVar(bool& target, const std::string& name, const std::string& usage);

  // On a parse error or a request for help, writes the message and the usage listing to
  // `err` and returns Error::Usage() (status 2).
  Status Parse(const std::vector<std::string>& words);

  // The words left after parsing stopped.
  const std::vector<std::string>& Args() const;
  // Whether the last Parse assigned the option of this name (a value equal to the default
  // included), for options whose default cannot stand for "not given".
  bool Given(const std::string& name) const;

 private:
  struct Option {
    std::string name;
    std::string usage;
    std::string* text = nullptr;  // exactly one of text, number and flag is set
    int64_t* number = nullptr;
    bool* flag = nullptr;
  };

  const Option* find(const std::string& name) const;
  // Writes the message and the listing; always returns Error::Usage().
  Status fail(const std::string& message);
  void printUsage();

  std::string name_;
  std::ostream& err_;
  std::vector<Option> options_;
  std::vector<std::string> rest_;
  std::vector<std::string> given_;
};

// Reads a 64-bit whole number as decimal, "0x" hexadecimal or leading-"0" octal, with an
// optional sign. On failure `reason` is "invalid syntax" or "value out of range".
bool ParseInt64(const std::string& text, int64_t& value, std::string& reason);

}  // namespace plugin
