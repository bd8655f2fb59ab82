// A gob value as it travels, without a Go type to decode into: what the decoder produces and
// the encoder consumes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host::gob {

// The wire kinds. Go's int8...int64 all travel as Int, uint8...uint64 as Uint, float32 and
// float64 as Float.
enum class Kind {
  Nil,  // a nil interface value
  Bool,
  Int,
  Uint,
  Float,
  Complex,
  Bytes,
  String,
  Struct,
  Slice,
  Array,
  Map,
  Interface,
  Encoded,  // the payload of a GobEncoder, BinaryMarshaler or TextMarshaler
};

// Which marshalling interface wrote an Encoded payload.
enum class Marshaler { Gob, Binary, Text };

// Lower-case name of a kind, for error texts.
const char* KindName(Kind kind);
// The name with its article ("a string", "an int"), for error texts.
std::string KindWithArticle(Kind kind);

struct Value {
  Kind kind = Kind::Nil;
  bool boolean = false;
  int64_t integer = 0;
  uint64_t unsigned_integer = 0;
  double real = 0;  // Float, and the real part of Complex
  double imag = 0;  // the imaginary part of Complex
  // String and Bytes contents, the Encoded payload.
  std::string bytes;
  // Struct: the wire type's name. Interface: the concrete type's registered name.
  // Encoded: the wire type's name.
  std::string name;
  Marshaler marshaler = Marshaler::Gob;
  // Struct: names of the fields that were sent, parallel to `items`.
  std::vector<std::string> field_names;
  // Struct: field values. Slice and Array: elements. Map: key, value, key, value...
  // Interface: the one concrete value.
  std::vector<Value> items;

  static Value Bool(bool b);
  static Value Int(int64_t i);
  static Value Uint(uint64_t u);
  static Value Float(double f);
  static Value String(std::string s);
  static Value StructOf(std::string name);
  static Value SliceOf(std::vector<Value> elements);
  // A map of strings to strings, in the order given.
  static Value StringMap(const std::vector<std::pair<std::string, std::string>>& entries);

  // Adds a struct field (the encoder matches fields by name).
  Value& With(std::string field, Value value);

  // The struct field of that name, or null when it was not sent (gob leaves out zero values).
  const Value* Field(std::string_view field) const;

  size_t MapSize() const { return items.size() / 2; }
  const Value& MapKey(size_t i) const { return items[2 * i]; }
  const Value& MapValue(size_t i) const { return items[2 * i + 1]; }
};

}  // namespace host::gob
