// PLACEHOLDER until the shell is built.
#include "plugin/flags.h"

namespace kx {

FlagSet::FlagSet(std::string, std::ostream&) {}
void FlagSet::StringVar(std::string&, const std::string&, const std::string&) {}
void FlagSet::IntVar(int64_t&, const std::string&, const std::string&) {}
Status FlagSet::Parse(const std::vector<std::string>&) { return Fail("flags: not built yet"); }
const std::vector<std::string>& FlagSet::Args() const { static std::vector<std::string> none; return none; }

}  // namespace kx
