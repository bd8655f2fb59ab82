/*
 * Turns a Value tree into gob messages, guided by a matching Type tree. Encode first numbers the
 * type and its inner types, then builds the missing definitions and the value message in separate
 * buffers, and appends both to the output only when the value was written without error. The ids
 * and the set of types already sent last across calls, so one encoder serves one stream and its
 * output must reach the receiver in call order. The small Put functions produce the primitive
 * encodings on which both kinds of message rest.
 */
#include "host/gob_encoder.h"

#include <cstring>

#include "host/gob_wire.h"

namespace host::gob {

namespace {

TypePtr Basic(Type::Shape shape, const char* name) {
  auto t = std::make_shared<Type>();
  t->shape = shape;
  t->name = name;
  return t;
}

// Zero means "not predefined" and works as false in IdOf and SendType, since real ids start at 1.
int32_t PredefinedId(const Type& t) {
  switch (t.shape) {
    case Type::Shape::Bool: return wire::kBool;
    case Type::Shape::Int: return wire::kInt;
    case Type::Shape::Uint: return wire::kUint;
    case Type::Shape::Float: return wire::kFloat;
    case Type::Shape::String: return wire::kString;
    case Type::Shape::Bytes: return wire::kBytes;
    default: return 0;
  }
}

// Values below 128 take one byte. 300 is 0x012C: its bytes are collected low end first as 2C 01,
// the count 2 goes out as FE, and the result is FE 01 2C.
void PutUint(std::string& out, uint64_t u) {
  if (u < 0x80) {
    out.push_back(static_cast<char>(u));
    return;
  }
  // Big-endian without leading zero bytes, after the negated byte count.
  unsigned char bytes[8];
  int n = 0;
  while (u) {
    bytes[n++] = static_cast<unsigned char>(u & 0xff);
    u >>= 8;
  }
  // The count must go out before the loop below runs n down to zero. With 1 to 8 bytes this lead
  // byte lies between FF and F8, so it cannot be taken for a one-byte value.
  out.push_back(static_cast<char>(-n));
  while (n) out.push_back(static_cast<char>(bytes[--n]));
}

void PutInt(std::string& out, int64_t i) {
  // Bit 0 tells whether the rest is complemented: 3 becomes 6, and -3 becomes 5 (its complement 2,
  // shifted, plus 1). Working on the unsigned form keeps the smallest int64_t from overflowing.
  uint64_t u = i < 0 ? (~static_cast<uint64_t>(i) << 1) | 1 : static_cast<uint64_t>(i) << 1;
  PutUint(out, u);
}

void PutString(std::string& out, const std::string& s) {
  PutUint(out, s.size());
  out += s;
}

// Reverses the bytes of the IEEE 754 pattern, because common values end in zero bytes that PutUint
// can then drop. 1.0 is 0x3FF0000000000000, reversed 0xF03F, and takes three bytes: FE F0 3F.
void PutFloat(std::string& out, double f) {
  uint64_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  uint64_t reversed = 0;
  for (int i = 0; i < 8; ++i) {
    reversed = (reversed << 8) | (bits & 0xff);
    bits >>= 8;
  }
  PutUint(out, reversed);
}

void Frame(std::string& out, const std::string& message) {
  PutUint(out, message.size());
  out += message;
}

common::Error EncodeError(const std::string& text) { return common::Error{"gob: " + text}; }

// Kinds must match exactly, with no conversion between Int and Uint. Nil, Complex, Array,
// Interface and Encoded values match no shape, so they cannot be sent.
bool KindFits(const Type& t, Kind k) {
  switch (t.shape) {
    case Type::Shape::Bool: return k == Kind::Bool;
    case Type::Shape::Int: return k == Kind::Int;
    case Type::Shape::Uint: return k == Kind::Uint;
    case Type::Shape::Float: return k == Kind::Float;
    case Type::Shape::String: return k == Kind::String;
    case Type::Shape::Bytes: return k == Kind::Bytes;
    case Type::Shape::Struct: return k == Kind::Struct;
    case Type::Shape::Slice: return k == Kind::Slice;
    case Type::Shape::Map: return k == Kind::Map;
  }
  return false;
}

// Struct fields with zero values stay off the wire, as Go leaves them; structs and maps are
// always sent.
bool OmittedInStruct(const Value& v) {
  // Negative zero compares equal to 0 and is left out as well, while NaN does not and is sent.
  switch (v.kind) {
    case Kind::Bool: return !v.boolean;
    case Kind::Int: return v.integer == 0;
    case Kind::Uint: return v.unsigned_integer == 0;
    case Kind::Float: return v.real == 0;
    case Kind::String:
    case Kind::Bytes: return v.bytes.empty();
    case Kind::Slice: return v.items.empty();
    default: return false;
  }
}

class ValueWriter {
 public:
  common::Status Top(const Type& t, const Value& v, std::string& out) {
    if (t.shape == Type::Shape::Struct) return Struct(t, v, out);
    PutUint(out, 0);  // a lone value is field 0 of an imaginary struct
    return Field(t, v, out);
  }

 private:
  // Writes the bare value with no field number, for struct fields, elements, keys and lone values
  // alike. Zeros are written here; leaving them out is decided in Struct alone, as list and map
  // entries are known only by position.
  common::Status Field(const Type& t, const Value& v, std::string& out) {
    if (!KindFits(t, v.kind)) {
      return EncodeError("cannot send " + KindWithArticle(v.kind) + " as " + t.name);
    }
    switch (t.shape) {
      case Type::Shape::Bool: PutUint(out, v.boolean ? 1 : 0); break;
      case Type::Shape::Int: PutInt(out, v.integer); break;
      case Type::Shape::Uint: PutUint(out, v.unsigned_integer); break;
      case Type::Shape::Float: PutFloat(out, v.real); break;
      case Type::Shape::String:
      case Type::Shape::Bytes: PutString(out, v.bytes); break;
      case Type::Shape::Struct: return Struct(t, v, out);
      case Type::Shape::Slice:
        PutUint(out, v.items.size());
        for (const Value& e : v.items) {
          if (auto s = Field(*t.elem, e, out); !s.ok()) return s;
        }
        break;
      case Type::Shape::Map:
        // MapSize halves the item count, so five items would announce two entries and then write
        // five values, putting the reader out of step.
        if (v.items.size() % 2) return EncodeError("map " + t.name + " has a key without a value");
        PutUint(out, v.MapSize());
        for (size_t i = 0; i < v.items.size(); ++i) {
          if (auto s = Field(i % 2 == 0 ? *t.key : *t.elem, v.items[i], out); !s.ok()) return s;
        }
        break;
    }
    return {};
  }

  common::Status Struct(const Type& t, const Value& v, std::string& out) {
    // Top calls this without passing through Field, so the kind has to be checked here too.
    if (v.kind != Kind::Struct) {
      return EncodeError("cannot send " + KindWithArticle(v.kind) + " as " + t.name);
    }
    // A misspelled field name becomes an error here; the loop below looks up only the type's own
    // fields and would drop it silently.
    for (const auto& name : v.field_names) {
      bool known = false;
      for (const auto& f : t.fields) known = known || f.first == name;
      if (!known) return EncodeError("struct " + t.name + " has no field " + name.str());
    }
    // Each field is announced by its distance from the last one sent, starting from -1. If fields
    // 0 and 2 are sent and 1 is left out, the numbers are 1 and 2.
    int64_t last = -1;
    for (size_t i = 0; i < t.fields.size(); ++i) {
      const Value* fv = v.Field(t.fields[i].first);
      if (!fv || OmittedInStruct(*fv)) continue;
      PutUint(out, static_cast<uint64_t>(static_cast<int64_t>(i) - last));
      if (auto s = Field(*t.fields[i].second, *fv, out); !s.ok()) return s;
      last = static_cast<int64_t>(i);
    }
    // Real distances are at least 1, so 0 marks the end of the struct, even of one with no fields
    // sent.
    PutUint(out, 0);
    return {};
  }
};

}  // namespace

TypePtr BoolType() {
  static const TypePtr t = Basic(Type::Shape::Bool, "bool");
  return t;
}
TypePtr IntType() {
  static const TypePtr t = Basic(Type::Shape::Int, "int");
  return t;
}
TypePtr UintType() {
  static const TypePtr t = Basic(Type::Shape::Uint, "uint");
  return t;
}
TypePtr FloatType() {
  static const TypePtr t = Basic(Type::Shape::Float, "float64");
  return t;
}
TypePtr StringType() {
  static const TypePtr t = Basic(Type::Shape::String, "string");
  return t;
}
TypePtr BytesType() {
  static const TypePtr t = Basic(Type::Shape::Bytes, "[]uint8");
  return t;
}

// Each call makes a Type with its own address, so two calls with equal arguments count as two
// types with two ids. Inner types must exist beforehand, so types built this way contain no
// cycles.
TypePtr StructType(std::string name, std::vector<std::pair<std::string, TypePtr>> fields) {
  auto t = std::make_shared<Type>();
  t->shape = Type::Shape::Struct;
  t->name = std::move(name);
  t->fields = std::move(fields);
  return t;
}

TypePtr SliceType(std::string name, TypePtr elem) {
  auto t = std::make_shared<Type>();
  t->shape = Type::Shape::Slice;
  t->name = std::move(name);
  t->elem = std::move(elem);
  return t;
}

TypePtr MapType(std::string name, TypePtr key, TypePtr elem) {
  auto t = std::make_shared<Type>();
  t->shape = Type::Shape::Map;
  t->name = std::move(name);
  t->key = std::move(key);
  t->elem = std::move(elem);
  return t;
}

// The map is keyed by raw address and keeps nothing alive. Callers must hold each Type as long as
// the encoder, or a new Type at a reused address would inherit the old id.
int32_t Encoder::IdOf(const Type& type) {
  if (int32_t id = PredefinedId(type)) return id;
  auto it = ids_.find(&type);
  return it == ids_.end() ? Assign(type) : it->second;
}

// For a new stream, a struct with one slice-of-int field gets 65 and the slice 66, whereas a slice
// of structs gives the struct 65 and the slice 66.
int32_t Encoder::Assign(const Type& type) {
  // Go's order: a struct takes its id before its fields, a slice or map after its elements.
  switch (type.shape) {
    case Type::Shape::Struct:
      ids_[&type] = next_id_++;
      for (const auto& f : type.fields) IdOf(*f.second);
      break;
    case Type::Shape::Slice:
      IdOf(*type.elem);
      ids_[&type] = next_id_++;
      break;
    case Type::Shape::Map:
      IdOf(*type.key);
      IdOf(*type.elem);
      ids_[&type] = next_id_++;
      break;
    default:
      break;
  }
  return ids_[&type];
}

void Encoder::SendType(const Type& type, std::string& out) {
  if (PredefinedId(type) || sent_.count(&type)) return;
  // Marked before the descent, so a type used in several places is defined once.
  sent_.insert(&type);
  WireTypeMessage(type, out);
  // Then the types inside, as Go sends them.
  switch (type.shape) {
    case Type::Shape::Struct:
      for (const auto& f : type.fields) SendType(*f.second, out);
      break;
    case Type::Shape::Slice:
      SendType(*type.elem, out);
      break;
    case Type::Shape::Map:
      SendType(*type.key, out);
      SendType(*type.elem, out);
      break;
    default:
      break;
  }
}

void Encoder::WireTypeMessage(const Type& type, std::string& out) {
  const int32_t id = IdOf(type);
  std::string m;
  // A negative id marks a definition and a positive one a value. For id 65, PutInt turns -65 into
  // 129, sent as FF 81.
  PutInt(m, -static_cast<int64_t>(id));
  // A wireType value: one field set, the one for this shape.
  auto common = [&] {
    PutUint(m, 1);  // CommonType
    if (!type.name.empty()) {
      PutUint(m, 1);
      PutString(m, type.name);
      PutUint(m, 1);
    } else {
      // With the empty name left out, Id is the first field sent, at distance 2 from the start.
      PutUint(m, 2);
    }
    PutInt(m, id);
    PutUint(m, 0);
  };
  switch (type.shape) {
    case Type::Shape::Struct:
      // The enum counts from 0 and distances start at -1, hence the added 1: kStructT is 2 and
      // goes out as 3.
      PutUint(m, wire::kStructT + 1);
      common();
      if (!type.fields.empty()) {
        PutUint(m, 1);  // Field
        PutUint(m, type.fields.size());
        for (const auto& f : type.fields) {
          PutUint(m, 1);
          PutString(m, f.first);
          PutUint(m, 1);
          PutInt(m, IdOf(*f.second));
          PutUint(m, 0);
        }
      }
      // Closes the inner record; the zero after the switch closes the wireType around it.
      PutUint(m, 0);
      break;
    case Type::Shape::Slice:
      PutUint(m, wire::kSliceT + 1);
      common();
      PutUint(m, 1);  // Elem
      PutInt(m, IdOf(*type.elem));
      PutUint(m, 0);
      break;
    case Type::Shape::Map:
      PutUint(m, wire::kMapT + 1);
      common();
      PutUint(m, 1);  // Key
      PutInt(m, IdOf(*type.key));
      PutUint(m, 1);  // Elem
      PutInt(m, IdOf(*type.elem));
      PutUint(m, 0);
      break;
    default:
      return;
  }
  PutUint(m, 0);  // end of wireType
  Frame(out, m);
}

common::Status Encoder::Encode(const TypePtr& type, const Value& value, std::string& out) {
  if (!type) return EncodeError("no type given");
  std::string defs;
  auto sent_before = sent_;
  // Numbers the whole type tree before anything is written. Left to SendType, ids would be handed
  // out while definitions are being built.
  IdOf(*type);
  SendType(*type, defs);
  std::string m;
  PutInt(m, IdOf(*type));
  // On failure only sent_ is rolled back. The ids stay assigned, so a later call sends the same
  // definitions under the same numbers.
  if (auto s = ValueWriter().Top(*type, value, m); !s.ok()) {
    sent_ = std::move(sent_before);  // nothing went out, so the receiver knows no new type
    return s;
  }
  // Definitions go first, because a receiver must know the type before it meets the value.
  out += defs;
  Frame(out, m);
  return {};
}

}  // namespace host::gob
