// JsonObj's methods: thin handles over the path engine and the replaceable operations.
#include "jsons/jsonobj.h"

namespace jsons {

// An absent object turns into a null value.
JsonValue::JsonValue(const JsonObj& obj) : JsonValue(obj.Map()) {}

common::Status JsonObj::Load(std::string_view text) {
  if (text.empty()) return {};
  // The qualified name reaches the replaceable operation; unqualified, it would find this member
  // function. The same holds for the other calls here.
  return jsons::Load(map_, text);
}

std::string JsonObj::Dump() const {
  auto text = jsons::Dump(root());
  return text.ok() ? *text : std::string();
}

std::string JsonObj::String() const {
  auto text = jsons::DumpIndent(root());
  return text.ok() ? *text : std::string();
}

// A stored null and a missing value look alike in the result; Has tells them apart.
JsonValue JsonObj::Get(std::string_view path) const {
  auto [value, found] = jsons::Get(root(), path);
  return found ? value : JsonValue();
}

bool JsonObj::Has(std::string_view path) const { return jsons::Get(root(), path).second; }

Found JsonObj::Set(std::string_view path, const JsonValue& value) {
  return jsons::Set(root(), path, value);
}

Found JsonObj::Put(std::string_view path, const JsonValue& value) {
  return jsons::Put(root(), path, value);
}

std::string JsonObj::GetString(std::string_view path) const {
  return jsons::GetString(root(), path).first;
}

bool JsonObj::GetBool(std::string_view path) const { return jsons::GetBool(root(), path).first; }

double JsonObj::GetNumber(std::string_view path) const {
  return jsons::GetNumber(root(), path).first;
}

// The result shares the nested map, so writes through it show up in this object too.
JsonObj JsonObj::GetJsonObj(std::string_view path) const {
  return JsonObj(jsons::GetMap(root(), path).first);
}

// The elements are a copy: adding to or removing from the list leaves the stored array unchanged.
Elements JsonObj::GetSlice(std::string_view path) const {
  return jsons::GetSlice(root(), path).first;
}

bool JsonObj::IsEmpty() const { return map_ == nullptr || map_->empty(); }

}  // namespace jsons
