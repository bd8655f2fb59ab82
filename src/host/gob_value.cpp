/*
 * Builds Value trees and looks things up in them. The factories set the kind together with the one
 * member that kind uses, and struct fields are then added with With and found again with Field.
 * Kind names serve error texts.
 */
#include "host/gob_value.h"

#include <utility>

namespace host::gob {

const std::string& SharedName::str() const {
  // Gives a default-constructed name something to refer to, so str can return a reference without
  // a null case for callers.
  static const std::string empty;
  return text_ ? *text_ : empty;
}

const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::Nil: return "nil interface";
    case Kind::Bool: return "bool";
    case Kind::Int: return "int";
    case Kind::Uint: return "uint";
    case Kind::Float: return "float";
    case Kind::Complex: return "complex";
    case Kind::Bytes: return "byte slice";
    case Kind::String: return "string";
    case Kind::Struct: return "struct";
    case Kind::Slice: return "slice";
    case Kind::Array: return "array";
    case Kind::Map: return "map";
    case Kind::Interface: return "interface";
    case Kind::Encoded: return "encoded value";
  }
  return "unknown kind";
}

std::string KindWithArticle(Kind kind) {
  std::string name = KindName(kind);
  bool vowel = name.find_first_of("aeiou") == 0;
  return (vowel ? "an " : "a ") + name;
}

Value Value::Bool(bool b) {
  Value v;
  v.kind = Kind::Bool;
  v.boolean = b;
  return v;
}

Value Value::Int(int64_t i) {
  Value v;
  v.kind = Kind::Int;
  v.integer = i;
  return v;
}

Value Value::Uint(uint64_t u) {
  Value v;
  v.kind = Kind::Uint;
  v.unsigned_integer = u;
  return v;
}

Value Value::Float(double f) {
  Value v;
  v.kind = Kind::Float;
  v.real = f;
  return v;
}

Value Value::String(std::string s) {
  Value v;
  v.kind = Kind::String;
  v.bytes = std::move(s);
  return v;
}

Value Value::StructOf(std::string name) {
  Value v;
  v.kind = Kind::Struct;
  v.name = std::move(name);
  return v;
}

Value Value::SliceOf(std::vector<Value> elements) {
  Value v;
  v.kind = Kind::Slice;
  v.items = std::move(elements);
  return v;
}

// Flattens the pairs into alternating items, so two entries give four items and MapSize 2.
// Repeated keys are kept as they come.
Value Value::StringMap(const std::vector<std::pair<std::string, std::string>>& entries) {
  Value v;
  v.kind = Kind::Map;
  for (const auto& [key, value] : entries) {
    v.items.push_back(String(key));
    v.items.push_back(String(value));
  }
  return v;
}

// Both lists grow together, which keeps names and values parallel. Repeated names are not refused,
// and Field returns the first.
Value& Value::With(SharedName field, Value value) {
  field_names.push_back(std::move(field));
  items.push_back(std::move(value));
  return *this;
}

// The pointer leads into items, so adding another field may invalidate it.
const Value* Value::Field(std::string_view field) const {
  if (kind != Kind::Struct) return nullptr;
  for (size_t i = 0; i < field_names.size() && i < items.size(); ++i) {
    if (field_names[i] == field) return &items[i];
  }
  return nullptr;
}

}  // namespace host::gob
