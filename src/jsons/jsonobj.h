// JsonObj: a handle to one shared, mutable JSON object read and written by path texts.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"
#include "jsons/jsons.h"

namespace jsons {

// Copies share the same members. A JsonObj may be absent (hold no map): reading from it finds
// nothing, it is empty, and it dumps as "null".
class JsonObj {
 public:
  JsonObj() = default;  // absent
  explicit JsonObj(ObjectPtr map) : map_(std::move(map)) {}

  // Loads `text` into the object (members replace those of the same name). An empty text
  // does nothing; invalid text, or text whose top level is not an object or null, is an error
  // and leaves the object unchanged.
  common::Status Load(std::string_view text);
  // Compact JSON text, members sorted by name; "" when it cannot be written.
  std::string Dump() const;
  // Indented JSON text (two spaces); "" when it cannot be written.
  std::string String() const;

  // The value at `path`, or null when the path designates nothing.
  JsonValue Get(std::string_view path) const;
  // True when the path designates a value, null included.
  bool Has(std::string_view path) const;
  // Stores `value` at `path`, creating missing objects on the way; a null value removes the
  // member. Returns (previous value or null, success).
  Found Set(std::string_view path, const JsonValue& value);
  // Appends to the array at `path`, or stores as Set does when there is none.
  Found Put(std::string_view path, const JsonValue& value);

  // Typed reads; a missing value or one of another kind gives the zero result.
  std::string GetString(std::string_view path) const;
  bool GetBool(std::string_view path) const;
  double GetNumber(std::string_view path) const;
  // The nested object itself (shared), or an absent JsonObj.
  JsonObj GetJsonObj(std::string_view path) const;
  Elements GetSlice(std::string_view path) const;

  // True when absent or without members.
  bool IsEmpty() const;
  // True when the object holds no map.
  bool IsAbsent() const { return map_ == nullptr; }
  // The shared map (nullptr when absent).
  const ObjectPtr& Map() const { return map_; }

 private:
  JsonValue root() const { return JsonValue(map_); }

  ObjectPtr map_;
};

// A new, non-absent object with each text loaded in turn; texts that fail to load are skipped.
template <class... Texts>
JsonObj NewJsonObj(const Texts&... texts) {
  JsonObj obj(std::make_shared<Members>());
  (static_cast<void>(obj.Load(std::string_view(texts))), ...);
  return obj;
}

}  // namespace jsons
