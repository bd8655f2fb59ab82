// What the trace and the JSON output make of a service's body. The trace: never more than the
// body left out, nothing that drives a terminal, no secret's value even when cut, and for a
// whole JSON body a JSON text whose secret members all read "[PRIVATE DATA HIDDEN]". The JSON
// output: the same value, nothing raw that drives a terminal. The first byte picks the trace's
// limit.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "plugin/json_output.h"
#include "plugin/reindent.h"
#include "plugin/trace_body.h"

namespace {

bool SecretsHidden(const nlohmann::json& value) {
  if (value.is_object()) {
    for (const auto& [name, member] : value.items()) {
      if (plugin::SecretName(name) && member != plugin::kHiddenValue) return false;
      if (!plugin::SecretName(name) && !SecretsHidden(member)) return false;
    }
  } else if (value.is_array()) {
    for (const auto& entry : value) {
      if (!SecretsHidden(entry)) return false;
    }
  }
  return true;
}

// The string values of secret members that stand in the body once, as letters and digits only
// (so that no re-indenting or escaping can make them, or hide them, elsewhere in the trace).
void SecretValues(const nlohmann::json& value, std::vector<std::string>& found) {
  if (value.is_object()) {
    for (const auto& [name, member] : value.items()) {
      if (plugin::SecretName(name) && member.is_string()) found.push_back(member.get<std::string>());
      SecretValues(member, found);
    }
  } else if (value.is_array()) {
    for (const auto& entry : value) SecretValues(entry, found);
  }
}

bool Plain(const std::string& text) {
  if (text.size() < 8) return false;
  for (unsigned char c : text) {
    if (!std::isalnum(c)) return false;
  }
  return true;
}

// No C0 control but line feed and tab, and no DEL, written raw.
bool NoRawControls(const std::string& text) {
  for (unsigned char c : text) {
    if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7f) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t limit = data[0] == 0 ? plugin::kTracedBodyLimit : size_t{data[0]} * 16;
  const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
  const plugin::TracedBody traced = plugin::TraceBody(body, limit);
  if (traced.left_out > body.size()) __builtin_trap();
  if (!NoRawControls(traced.text)) __builtin_trap();
  const nlohmann::json before = nlohmann::json::parse(body, nullptr, false);
  if (before.is_discarded() || !plugin::IsJsonText(body)) return 0;
  // Cut or not, no secret's value reaches the trace.
  std::vector<std::string> secrets;
  SecretValues(before, secrets);
  for (const std::string& secret : secrets) {
    const size_t at = body.find(secret);
    const bool once = at != std::string::npos && body.find(secret, at + 1) == std::string::npos;
    if (Plain(secret) && once && body.find('\\') == std::string::npos &&
        traced.text.find(secret) != std::string::npos) {
      __builtin_trap();
    }
  }
  if (traced.left_out == 0) {
    const nlohmann::json shown = nlohmann::json::parse(traced.text, nullptr, false);
    if (shown.is_discarded() || !SecretsHidden(shown)) __builtin_trap();
  }
  std::ostringstream out;
  plugin::WriteJsonText(out, body, plugin::TerminalReads::Utf8);
  const std::string written = out.str();
  if (!NoRawControls(written.substr(0, written.size() - 1)) || written.back() != '\n') __builtin_trap();
  if (nlohmann::json::parse(written, nullptr, false) != before) __builtin_trap();
  return 0;
}
