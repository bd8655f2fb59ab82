// A gob value as it travels, without a Go type to decode into: what the decoder produces and
// the encoder consumes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace host::gob {

// The wire kinds. Go's int8...int64 all travel as Int, uint8...uint64 as Uint, float32 and
// float64 as Float.
enum class Kind : uint8_t {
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
enum class Marshaler : uint8_t { Gob, Binary, Text };

// Lower-case name of a kind, for error texts.
const char* KindName(Kind kind);
// The name with its article ("a string", "an int"), for error texts.
std::string KindWithArticle(Kind kind);

// A name that many values carry (a type's name, a struct's field names). Copies share one
// string, so a long name repeated over many values costs its bytes once.
class SharedName {
 public:
  SharedName() = default;
  SharedName(std::string text) : text_(std::make_shared<const std::string>(std::move(text))) {}
  SharedName(const char* text) : SharedName(std::string(text)) {}

  const std::string& str() const;
  operator const std::string&() const { return str(); }
  bool empty() const { return str().empty(); }
  friend bool operator==(const SharedName& a, std::string_view b) { return a.str() == b; }

 private:
  std::shared_ptr<const std::string> text_;
};

// Decoded replies may hold a value per byte received, so the layout is kept small: the
// scalars share one slot and names are shared.
struct Value {
  Kind kind = Kind::Nil;
  Marshaler marshaler = Marshaler::Gob;
  bool boolean = false;
  union {
    int64_t integer = 0;
    uint64_t unsigned_integer;
    double real;  // Float, and the real part of Complex
  };
  double imag = 0;  // the imaginary part of Complex
  // String and Bytes contents, the Encoded payload.
  std::string bytes;
  // Struct: the wire type's name. Interface: the concrete type's registered name.
  // Encoded: the wire type's name.
  SharedName name;
  // Struct: names of the fields that were sent, parallel to `items`.
  std::vector<SharedName> field_names;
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
  Value& With(SharedName field, Value value);

  // The struct field of that name, or null when it was not sent (gob leaves out zero values).
  const Value* Field(std::string_view field) const;

  size_t MapSize() const { return items.size() / 2; }
  const Value& MapKey(size_t i) const { return items[2 * i]; }
  const Value& MapValue(size_t i) const { return items[2 * i + 1]; }
};

}  // namespace host::gob
