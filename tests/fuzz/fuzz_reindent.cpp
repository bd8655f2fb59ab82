// The re-indenter of the service's JSON answers. For valid JSON the re-laid text must be JSON
// of the same value; the first byte picks a size limit so that the refusal path runs too.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "jsons/jsons.h"
#include "plugin/reindent.h"

namespace {

// The text without the white space between tokens.
std::string Tokens(const std::string& text) {
  std::string tokens;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      continue;
    }
    tokens += c;
  }
  return tokens;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // 0 stands for the product's limit; otherwise a small one of up to 255 times 64 bytes.
  const size_t limit = data[0] == 0 ? plugin::kReindentLimit : size_t{data[0]} * 64;
  const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
  common::Result<std::string> out = plugin::Reindent(body, limit);
  if (!out) {
    if (out.error().text.empty()) __builtin_trap();
    return 0;
  }
  if (out->empty() || out->back() != '\n') __builtin_trap();
  if (*out == "\n") return 0;  // not JSON, or nothing
  if (out->size() > limit + 1) __builtin_trap();
  // Invalid UTF-8 inside strings passes through unchanged, so both sides are read leniently.
  auto lenient = [](const std::string& text) {
    const std::optional<std::string> repaired = jsons::Repaired(text);
    return nlohmann::json::parse(repaired ? *repaired : text, nullptr, false);
  };
  const nlohmann::json before = lenient(body);
  const nlohmann::json after = lenient(*out);
  if (!before.is_discarded()) {
    if (after.is_discarded() || before != after) __builtin_trap();
    return 0;
  }
  // JSON the library cannot hold (a number beyond a double's range) is relayed token by token:
  // apart from white space outside strings, both texts are the same bytes.
  if (!after.is_discarded() || Tokens(body) != Tokens(*out)) __builtin_trap();
  return 0;
}
