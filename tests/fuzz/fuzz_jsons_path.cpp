// JsonObj: a JSON text loaded, then read and written by path texts. The input is the text and
// the paths, separated by NUL bytes (which JSON text never holds). Each path is read with every
// getter, then written with a value that depends on its place, and the result must dump and
// load back to the same value.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "jsons/jsonobj.h"

namespace {

std::vector<std::string_view> SplitAtNul(std::string_view input) {
  std::vector<std::string_view> parts;
  for (;;) {
    const size_t nul = input.find('\0');
    parts.push_back(input.substr(0, nul));
    if (nul == std::string_view::npos) return parts;
    input.remove_prefix(nul + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string_view> parts =
      SplitAtNul(std::string_view(reinterpret_cast<const char*>(data), size));
  jsons::JsonObj obj = jsons::NewJsonObj();
  if (common::Status loaded = obj.Load(parts[0]); !loaded.ok()) {
    if (loaded.error().text.empty()) __builtin_trap();
  }

  for (size_t i = 1; i < parts.size(); ++i) {
    const std::string_view path = parts[i];
    (void)obj.Get(path);
    (void)obj.Has(path);
    (void)obj.GetString(path);
    (void)obj.GetBool(path);
    (void)obj.GetNumber(path);
    (void)obj.GetSlice(path);
    (void)obj.GetJsonObj(path).Dump();
    // Every stored value is new, so the object never comes to hold itself.
    switch (i % 5) {
      case 0: obj.Set(path, jsons::JsonValue(path)); break;
      case 1: obj.Put(path, jsons::JsonValue(static_cast<int64_t>(i))); break;
      case 2: obj.Set(path, jsons::JsonValue(jsons::NewJsonObj(parts[0]))); break;
      case 3: obj.Put(path, jsons::JsonValue(std::vector<std::string>{std::string(path)})); break;
      case 4: obj.Set(path, jsons::JsonValue()); break;
    }
  }

  // What dumps must load to an object of the same value (texts may differ: "-0" reads back
  // as 0), and the indented form must be the same value too.
  const std::string compact = obj.Dump();
  const std::string indented = obj.String();
  if (compact.empty() != indented.empty()) __builtin_trap();
  if (!compact.empty()) {
    jsons::JsonObj again = jsons::NewJsonObj();
    if (!again.Load(compact).ok()) __builtin_trap();
    const nlohmann::json first = nlohmann::json::parse(compact, nullptr, false);
    if (first.is_discarded() || first != nlohmann::json::parse(again.Dump(), nullptr, false)) __builtin_trap();
    if (first != nlohmann::json::parse(indented, nullptr, false)) __builtin_trap();
  }
  return 0;
}
