// The console of one run: the output streams, the colour decision and the terminal decision,
// made once at start and handed to every command.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "plugin/quote.h"

namespace plugin {

class Console {
 public:
  Console(std::ostream& out, std::ostream& err, bool color, bool terminal = false,
          TerminalReads reads = TerminalReads::Utf8);

  // Colour only when stdout is a terminal and CF_COLOR is not exactly "false".
  static bool ColorFromEnvironment();
  // Whether stdout, where everything but the option parser's usage goes, is a terminal.
  static bool StdoutIsTerminal();
  // How that terminal reads bytes, as the locale says.
  static TerminalReads TerminalReadsFromEnvironment();

  // Text from outside (the service, the host) as it may reach the console: on a terminal
  // with control characters escaped (TerminalSafe), so that it cannot drive the terminal;
  // otherwise unchanged, byte for byte.
  std::string Shown(std::string_view text) const;
  bool Terminal() const { return terminal_; }
  TerminalReads Reads() const { return reads_; }

  std::ostream& out;
  std::ostream& err;

  std::string Success(const std::string& text) const;  // bold green
  std::string Failure(const std::string& text) const;  // bold red
  std::string Warning(const std::string& text) const;  // bold magenta

 private:
  bool color_;
  bool terminal_;
  TerminalReads reads_;
};

}  // namespace plugin
