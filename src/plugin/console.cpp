/*
 * Settles how output is presented: the static methods read the environment and stdout, and the
 * constructor stores such decisions for the other methods to apply. Colour and escaping are
 * independent flags, and the colouring methods do not escape their text, so outside text needs
 * Shown first.
 */
#include "plugin/console.h"

#include <cstdlib>
#include <cstring>

#include "platform/output.h"
#include "platform/terminal.h"
#include "plugin/quote.h"

namespace plugin {
namespace {

std::string Colored(bool color, const char* code, const std::string& text) {
  if (!color) return text;
  // With code "32" the text is wrapped as ESC[32;1m ... ESC[0m; the closing reset keeps the colour
  // from running into later output.
  return std::string("\x1b[") + code + ";1m" + text + "\x1b[0m";
}

}  // namespace

Console::Console(std::ostream& o, std::ostream& e, bool color, bool terminal, TerminalReads reads)
    : out(o), err(e), color_(color), terminal_(terminal), reads_(reads) {}

bool Console::ColorFromEnvironment() {
  const char* setting = std::getenv("CF_COLOR");
  // Tested before EnableColours, so that opting out also leaves the console's mode untouched on
  // Windows.
  if (setting != nullptr && std::strcmp(setting, "false") == 0) return false;
  return platform::EnableColours(platform::kStdoutFd);
}

bool Console::StdoutIsTerminal() { return platform::IsTerminal(platform::kStdoutFd); }

TerminalReads Console::TerminalReadsFromEnvironment() {
  return platform::TerminalReadsUtf8() ? TerminalReads::Utf8 : TerminalReads::Bytes;
}

std::string Console::Shown(std::string_view text) const {
  return terminal_ ? TerminalSafe(text, ShownAs::Lines, reads_) : std::string(text);
}

std::string Console::Success(const std::string& text) const { return Colored(color_, "32", text); }
std::string Console::Failure(const std::string& text) const { return Colored(color_, "31", text); }
std::string Console::Warning(const std::string& text) const { return Colored(color_, "35", text); }

}  // namespace plugin
