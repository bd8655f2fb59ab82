// Writes values as a gob stream that Go's encoding/gob reads: the definition of each type is
// sent once per stream, before the first value that needs it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/result.h"
#include "host/gob_value.h"

namespace host::gob {

struct Type;
using TypePtr = std::shared_ptr<const Type>;

// The Go type a value is sent as. Names are what Go would call the type; the receiver
// matches struct fields by name and ignores type names.
struct Type {
  enum class Shape { Bool, Int, Uint, Float, String, Bytes, Struct, Slice, Map };
  Shape shape = Shape::Struct;
  std::string name;
  std::vector<std::pair<std::string, TypePtr>> fields;
  TypePtr elem;
  TypePtr key;
};

TypePtr BoolType();
TypePtr IntType();
TypePtr UintType();
TypePtr FloatType();
TypePtr StringType();
TypePtr BytesType();
TypePtr StructType(std::string name, std::vector<std::pair<std::string, TypePtr>> fields);
TypePtr SliceType(std::string name, TypePtr elem);
TypePtr MapType(std::string name, TypePtr key, TypePtr elem);

// One direction of one connection. Types are told apart by identity: build each Type once.
class Encoder {
 public:
  // Appends to `out` the messages that define types not yet sent, then the value's message.
  common::Status Encode(const TypePtr& type, const Value& value, std::string& out);

 private:
  int32_t IdOf(const Type& type);
  int32_t Assign(const Type& type);
  void SendType(const Type& type, std::string& out);
  void WireTypeMessage(const Type& type, std::string& out);

  std::map<const Type*, int32_t> ids_;
  std::set<const Type*> sent_;
  // Go numbers the first type of a stream 65; we follow it so our bytes read like Go's.
  int32_t next_id_ = 65;
};

}  // namespace host::gob
