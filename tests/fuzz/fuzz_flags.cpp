// The option parser of the subcommands with the options a command declares (a text option
// with a short form, a number option), on words split from the input at NUL bytes (an
// argument word never holds one). Also every word as a number: what reads must read the same
// again from its decimal form.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/flags.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> words;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  while (!input.empty()) {
    const size_t nul = input.find('\0');
    words.emplace_back(input.substr(0, nul));
    input.remove_prefix(nul == std::string_view::npos ? input.size() : nul + 1);
  }

  std::ostringstream err;
  std::string file;
  int64_t level = 0;
  plugin::FlagSet flags("kx fuzz", err);
  flags.StringVar(file, "file", "Specify the file('PATH/filename').");
  flags.StringVar(file, "f", "Specify the file('PATH/filename').");
  flags.IntVar(level, "level", "Level of the logs\n(0, 1 or 2).");
  flags.IntVar(level, "l", "Level of the logs.");
  if (common::Status parsed = flags.Parse(words); !parsed.ok()) {
    // A refusal always explains itself on the error stream.
    if (!parsed.error().usage || err.str().empty()) __builtin_trap();
  } else {
    // The words left over are the tail of the words given.
    const std::vector<std::string>& rest = flags.Args();
    if (rest.size() > words.size()) __builtin_trap();
    for (size_t i = 0; i < rest.size(); ++i) {
      if (rest[i] != words[words.size() - rest.size() + i]) __builtin_trap();
    }
  }

  for (const std::string& word : words) {
    int64_t value = 0;
    std::string reason;
    if (plugin::ParseInt64(word, value, reason)) {
      int64_t again = 0;
      if (!plugin::ParseInt64(std::to_string(value), again, reason) || again != value) __builtin_trap();
    } else if (reason != "invalid syntax" && reason != "value out of range") {
      __builtin_trap();
    }
  }
  return 0;
}
