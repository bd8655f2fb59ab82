// PLACEHOLDER until the shell is built.
#include "plugin/utils.h"

namespace kx {

Console::Console(std::ostream& o, std::ostream& e, bool color) : out(o), err(e), color_(color) {}
bool Console::ColorFromEnvironment() { return false; }
std::string Console::Success(const std::string& t) const { return t; }
std::string Console::Failure(const std::string& t) const { return t; }
std::string Console::Warning(const std::string& t) const { return t; }
Error Failed(const HttpResponse& r) { return Error{"Failed: " + r.body}; }
bool ReadWholeFile(const std::string&, std::string&) { return false; }
std::string Reindent(const std::string&) { return "\n"; }

}  // namespace kx
