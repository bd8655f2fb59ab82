/*
 * Decodes a gob stream, one top-level value per Decode call, into dynamic Values. TypeSequence
 * receives messages and takes in type definitions until it meets the id of a value; TopValue then
 * descends through FieldValue, which calls the struct, list, map and interface readers, and these
 * call back into it for their parts. All of them consume the same message buffer, buf_, by moving
 * pos_ forward, so a part must be read completely before the next one starts. Limits on depth,
 * parts, memory, message and stream length are checked along the way, and the first error ends the
 * value.
 */
#include "host/gob_decoder.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

#include "host/gob_wire.h"

namespace host::gob {

namespace {

// The smallest step by which the message buffer grows, unless less than this is still to come.
constexpr size_t kFirstChunk = 4096;
// Go refuses longer names of concrete types in interface values; so do we.
constexpr uint64_t kMaxInterfaceName = 1024;
// Go never sends longer integers; a longer length byte is garbage.
constexpr int kMaxIntegerBytes = 8;

using wire::FitsTypeId;
using wire::GobError;

// Rebuilds a double by taking bytes from the low end of u and pushing them in at the low end of
// bits. For 1.0 the wire carries 0xF03F: 0x3F comes out first, then 0xF0, then six zero bytes,
// giving 0x3FF0000000000000.
double FloatFromWire(uint64_t u) {
  // Go sends the float's bits byte-reversed so that the exponent goes first.
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) {
    bits = (bits << 8) | (u & 0xff);
    u >>= 8;
  }
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

}  // namespace

// Hands out the next bytes and drops them from the view; once the view is used up it returns 0,
// which ReadFromSource takes as the end of the stream.
common::Result<size_t> StringSource::Read(char* buffer, size_t size) {
  size_t n = std::min(size, data_.size());
  std::memcpy(buffer, data_.data(), n);
  data_.remove_prefix(n);
  return n;
}

common::Result<Value> Decoder::Decode() {
  // The limits keep what a value takes in proportion to its bytes, but the memory may still
  // run out; that is an error like any other.
  try {
    return DecodeValue();
  } catch (const std::bad_alloc&) {
    return GobError("out of memory");
  } catch (const std::length_error&) {
    return GobError("out of memory");
  }
}

// The counters for parts, memory and pledges start afresh for each value, but stream_bytes_ is not
// reset here, so the memory budget follows all that has been read so far.
common::Result<Value> Decoder::DecodeValue() {
  at_end_ = false;
  values_ = 0;
  memory_ = 0;
  // A list that failed part-way leaves its pledges standing; kept, they would shrink what the next
  // value's lists may reserve.
  pledged_ = 0;
  // A failed value may have left part of its message behind; that part is lost anyway.
  buf_.clear();
  pos_ = 0;
  auto id = TypeSequence(false);
  if (!id) return id.error();
  auto value = TopValue(*id, 0);
  if (!value) return value;
  // A message must end with its value. Leftover bytes mean that type and data disagree, and the
  // buffer is cleared for the next value anyway.
  if (Remaining() > 0) {
    return GobError("a value is followed by " + std::to_string(Remaining()) + " more byte(s) in its message");
  }
  return value;
}

// Adds to the value's memory bill, which is not refunded, and fails once it passes base + per_byte
// * bytes read. With a base of 1000 and 10 per byte, a stream of 50 bytes may take 1500.
common::Status Decoder::Charge(size_t bytes) {
  memory_ += bytes;
  size_t budget = std::numeric_limits<size_t>::max();
  // The division tests whether the product would overflow; if it would, the budget stays at the
  // largest size_t. A factor of zero is caught first, since it can't be divided by.
  if (limits_.memory_per_byte == 0 || stream_bytes_ <= (budget - limits_.memory_base) / limits_.memory_per_byte) {
    budget = limits_.memory_base + limits_.memory_per_byte * stream_bytes_;
  }
  if (memory_ > budget) {
    return GobError("value needs more than " + std::to_string(budget) + " bytes of memory, the limit for a stream of " +
                    std::to_string(stream_bytes_) + " bytes");
  }
  return {};
}

template <class T>
common::Status Decoder::Reserve(std::vector<T>& list, size_t count) {
  if (count <= list.capacity() - list.size()) return {};
  const size_t wanted = list.size() + count;
  // Only the added capacity is charged, and before the allocation, so a refused request allocates
  // nothing. Going from capacity 4 to 8 charges four elements.
  if (auto s = Charge((wanted - list.capacity()) * sizeof(T)); !s.ok()) return s;
  list.reserve(wanted);
  return {};
}

// Makes sure one more element fits, doubling a full list (0, 4, 8, 16). Callers run it before
// every push_back, which would otherwise reallocate without a charge.
template <class T>
common::Status Decoder::Grow(std::vector<T>& list) {
  if (list.size() < list.capacity()) return {};
  return Reserve(list, std::max<size_t>(list.size(), 4));
}

// Fills the whole buffer or fails, repeating short reads. It sets clean_end only when the source
// reports its end, so a caller that looks at the flag must initialise it.
common::Status Decoder::ReadFromSource(char* buffer, size_t size, bool& clean_end) {
  size_t done = 0;
  while (done < size) {
    auto n = source_.Read(buffer + done, size - done);
    if (!n) return n.error();
    if (*n == 0) {
      // True when not one byte of this piece had arrived; only for the first byte of a message
      // does that mean the stream ended between messages.
      clean_end = (done == 0);
      return GobError("stream ends in the middle of a message");
    }
    done += *n;
    stream_bytes_ += *n;
    // Checked after each read, over the whole stream; reaching the limit exactly is still
    // accepted.
    if (stream_bytes_ > limits_.max_stream) {
      return GobError("stream is longer than the limit of " + std::to_string(limits_.max_stream) + " bytes");
    }
  }
  return {};
}

// Replaces buf_ with the next message, without its length prefix. clean_end becomes true only if
// the stream stops before the first length byte; a source error leaves it false.
common::Status Decoder::ReceiveMessage(bool& clean_end) {
  clean_end = false;
  unsigned char first = 0;
  bool at_start = false;
  if (auto s = ReadFromSource(reinterpret_cast<char*>(&first), 1, at_start); !s.ok()) {
    if (at_start) {
      clean_end = true;
      return GobError("end of stream");
    }
    return s;
  }
  uint64_t length = first;
  if (first > 0x7f) {
    // Above 0x7f the byte is a negated count of big-endian length bytes: 0xFE is -2, so two bytes
    // follow, and 01 00 makes 256. The limit of 8 also keeps the read inside the array below.
    int n = -static_cast<int>(static_cast<int8_t>(first));
    if (n > kMaxIntegerBytes) return GobError("invalid message length");
    unsigned char bytes[kMaxIntegerBytes];
    bool unused = false;
    if (auto s = ReadFromSource(reinterpret_cast<char*>(bytes), n, unused); !s.ok()) return s;
    length = 0;
    for (int i = 0; i < n; ++i) length = (length << 8) | bytes[i];
  }
  if (length > limits_.max_message) {
    return GobError("message of " + std::to_string(length) + " bytes is larger than the limit of " +
                    std::to_string(limits_.max_message) + " bytes");
  }
  buf_.clear();
  pos_ = 0;
  // Grow with the data that actually arrives, not with the length the stream claims: the
  // buffer at most doubles before the bytes to fill it are there.
  while (buf_.size() < length) {
    size_t old = buf_.size();
    // A message of 10000 bytes arrives in steps of 4096, 4096 and 1808.
    size_t chunk = std::min<size_t>(length - old, std::max(kFirstChunk, old));
    buf_.resize(old + chunk);
    bool unused = false;
    if (auto s = ReadFromSource(buf_.data() + old, chunk, unused); !s.ok()) return s;
  }
  return {};
}

// Returns the type id of the next value after taking in the definitions ahead of it. A negative id
// announces a definition, so -65 defines type 65; zero or above names the type of the value that
// follows at pos_.
common::Result<int32_t> Decoder::TypeSequence(bool in_interface) {
  bool first = true;
  for (;;) {
    if (Remaining() == 0) {
      bool clean_end = false;
      if (auto s = ReceiveMessage(clean_end); !s.ok()) {
        if (!clean_end) return s.error();
        // Only an end before any definition, outside an interface value, is the normal end of the
        // stream; at_end_ lets the owner tell it from a broken one.
        if (first && !in_interface) {
          at_end_ = true;
          return s.error();
        }
        return GobError("stream ends before the value its type definitions announce");
      }
      continue;  // an empty message says nothing; Go skips it too
    }
    auto id = Int();
    if (!id) return id.error();
    if (*id >= 0) {
      if (!FitsTypeId(*id)) return GobError("type id " + std::to_string(*id) + " is out of range");
      return static_cast<int32_t>(*id);
    }
    // The smallest int64 has no positive counterpart, so it is ruled out before the negation,
    // which would overflow.
    if (*id == std::numeric_limits<int64_t>::min() || !FitsTypeId(-*id)) {
      return GobError("type id " + std::to_string(*id) + " is out of range");
    }
    if (auto s = ReceiveType(-*id); !s.ok()) return s.error();
    if (Remaining() > 0) {
      if (!in_interface) return GobError("extra data after a type definition");
      // Inside an interface value the rest of the message is a counted value; Go skips the count.
      auto count = Uint();
      if (!count) return count.error();
    }
    first = false;
  }
}

// Reads a value that stands on its own, at the top of a message or inside an interface. Structs go
// straight to StructValue because their own field deltas follow at once.
common::Result<Value> Decoder::TopValue(int32_t id, int depth) {
  if (auto s = CheckTypeKnown(id); !s.ok()) return s.error();
  const TypeDef* def = Find(id);
  if (def && def->shape == TypeDef::Shape::Struct) return StructValue(*def, depth);
  // A lone non-struct value travels as field 0 of an imaginary struct.
  auto delta = Uint();
  if (!delta) return delta.error();
  if (*delta != 0) return GobError("a single value does not start with field delta 0");
  return FieldValue(id, depth);
}

// Reads one value of the given type at pos_ and is the hub of the recursion. Built-in ids are
// handled in the switch, others by the shape of their definition.
common::Result<Value> Decoder::FieldValue(int32_t id, int depth) {
  // Bounds the recursion, so that a deeply nested stream yields an error instead of exhausting the
  // stack.
  if (depth > limits_.max_depth) {
    return GobError("values nested more than " + std::to_string(limits_.max_depth) + " deep");
  }
  if (++values_ > limits_.max_values) {
    return GobError("value has more than " + std::to_string(limits_.max_values) + " parts");
  }
  Value v;
  switch (id) {
    case wire::kBool: {
      auto u = Uint();
      if (!u) return u.error();
      return Value::Bool(*u != 0);
    }
    case wire::kInt: {
      auto i = Int();
      if (!i) return i.error();
      return Value::Int(*i);
    }
    case wire::kUint: {
      auto u = Uint();
      if (!u) return u.error();
      return Value::Uint(*u);
    }
    case wire::kFloat: {
      auto u = Uint();
      if (!u) return u.error();
      return Value::Float(FloatFromWire(*u));
    }
    case wire::kComplex: {
      auto re = Uint();
      if (!re) return re.error();
      auto im = Uint();
      if (!im) return im.error();
      v.kind = Kind::Complex;
      v.real = FloatFromWire(*re);
      v.imag = FloatFromWire(*im);
      return v;
    }
    case wire::kBytes:
    case wire::kString: {
      auto s = Counted(id == wire::kBytes ? "byte slice" : "string");
      if (!s) return s.error();
      v.kind = id == wire::kBytes ? Kind::Bytes : Kind::String;
      v.bytes = std::move(*s);
      return v;
    }
    case wire::kInterface:
      return InterfaceValue(depth);
    default:
      break;
  }
  const TypeDef* def = Find(id);
  if (!def) return GobError("unknown type id " + std::to_string(id));
  switch (def->shape) {
    case TypeDef::Shape::Struct:
      return StructValue(*def, depth);
    case TypeDef::Shape::Array:
    case TypeDef::Shape::Slice:
      return ListValue(*def, depth);
    case TypeDef::Shape::Map:
      return MapValue(*def, depth);
    case TypeDef::Shape::Encoded: {
      // The payload was written by the type's own marshaler, so it is kept as raw bytes with the
      // type name and marshaler kind.
      auto payload = Counted("encoded value");
      if (!payload) return payload.error();
      v.kind = Kind::Encoded;
      v.name = def->name;
      v.marshaler = def->marshaler;
      v.bytes = std::move(*payload);
      return v;
    }
  }
  return GobError("unknown type id " + std::to_string(id));
}

common::Result<Value> Decoder::StructValue(const TypeDef& type, int depth) {
  // Repeated from FieldValue because TopValue comes here directly, also for a struct inside an
  // interface.
  if (depth > limits_.max_depth) {
    return GobError("values nested more than " + std::to_string(limits_.max_depth) + " deep");
  }
  Value v;
  v.kind = Kind::Struct;
  v.name = type.name;
  // Deltas count from the previous field, so starting at -1 makes a first delta of 1 select field
  // 0. Fields the sender skipped are simply absent from the value.
  int64_t field = -1;
  for (;;) {
    if (Remaining() == 0) return GobError("message ends inside struct " + Label(type));
    auto delta = Uint();
    if (!delta) return delta.error();
    if (*delta == 0) break;
    // Compares with the number of fields left instead of adding first, so a huge delta can't
    // overflow. With three fields and field at 0, two are left and a delta of 3 is refused.
    if (*delta > static_cast<uint64_t>(type.fields.size()) - static_cast<uint64_t>(field + 1)) {
      return GobError("field number out of range in struct " + Label(type));
    }
    field += static_cast<int64_t>(*delta);
    const auto& [name, id] = type.fields[static_cast<size_t>(field)];
    auto f = FieldValue(id, depth + 1);
    if (!f) return f;
    if (auto s = Grow(v.items); !s.ok()) return s.error();
    if (auto s = Grow(v.field_names); !s.ok()) return s.error();
    v.With(name, std::move(*f));
  }
  return v;
}

common::Result<Value> Decoder::ListValue(const TypeDef& type, int depth) {
  auto n = Uint();
  if (!n) return n.error();
  Value v;
  v.kind = type.shape == TypeDef::Shape::Array ? Kind::Array : Kind::Slice;
  // An array's length belongs to its type, so a different count is an error; a slice takes its
  // length from the count.
  if (v.kind == Kind::Array && *n != static_cast<uint64_t>(type.length)) {
    return GobError("array " + Label(type) + " arrives with " + std::to_string(*n) + " elements, its type has " +
                    std::to_string(type.length));
  }
  // Every element takes at least one byte of the message, and so does every element that
  // enclosing lists still expect: reserve only what the bytes left can hold, so that a count
  // the stream claims never becomes an allocation by itself, at any depth.
  const size_t room = Remaining() > pledged_ ? Remaining() - pledged_ : 0;
  // A claimed count of 1000000 with 100 bytes left, 20 of them pledged, reserves 80. The larger
  // count isn't refused here: the loop goes on, Grow pays for further elements, and reading fails
  // when the bytes run out.
  const size_t reserved = static_cast<size_t>(std::min<uint64_t>(*n, room));
  if (auto s = Reserve(v.items, reserved); !s.ok()) return s.error();
  pledged_ += reserved;
  for (uint64_t i = 0; i < *n; ++i) {
    // The element about to be read gives back its own pledge, so that lists inside it can count on
    // that byte.
    if (i < reserved) --pledged_;
    auto e = FieldValue(type.elem, depth + 1);
    if (!e) return e;
    if (auto s = Grow(v.items); !s.ok()) return s.error();
    v.items.push_back(std::move(*e));
  }
  return v;
}

// Keys and elements alternate in items, so an entry takes two slots. Duplicate keys are not looked
// for; each pair is kept in the order it arrived.
common::Result<Value> Decoder::MapValue(const TypeDef& type, int depth) {
  auto n = Uint();
  if (!n) return n.error();
  Value v;
  v.kind = Kind::Map;
  // As for lists; an entry takes at least two bytes.
  const size_t room = Remaining() > pledged_ ? Remaining() - pledged_ : 0;
  // With 11 bytes of room at most 5 entries are reserved, which makes 10 slots and 10 pledged
  // bytes.
  const size_t reserved = static_cast<size_t>(std::min<uint64_t>(*n, room / 2));
  if (auto s = Reserve(v.items, 2 * reserved); !s.ok()) return s.error();
  pledged_ += 2 * reserved;
  for (uint64_t i = 0; i < *n; ++i) {
    if (i < reserved) pledged_ -= 2;
    auto key = FieldValue(type.key, depth + 1);
    if (!key) return key;
    if (auto s = Grow(v.items); !s.ok()) return s.error();
    v.items.push_back(std::move(*key));
    auto elem = FieldValue(type.elem, depth + 1);
    if (!elem) return elem;
    if (auto s = Grow(v.items); !s.ok()) return s.error();
    v.items.push_back(std::move(*elem));
  }
  return v;
}

// Reads a type name, the concrete type's id and the value, which becomes the only item; an empty
// name stands for nil.
common::Result<Value> Decoder::InterfaceValue(int depth) {
  auto n = Uint();
  if (!n) return n.error();
  if (*n == 0) return Value{};  // nil
  if (*n > kMaxInterfaceName) {
    return GobError("interface type name of " + std::to_string(*n) + " bytes is too long");
  }
  if (*n > Remaining()) return GobError("interface type name runs past the end of its message");
  if (auto s = Charge(static_cast<size_t>(*n)); !s.ok()) return s.error();
  Value v;
  v.kind = Kind::Interface;
  // Copied out now, since TypeSequence may receive another message and overwrite buf_.
  v.name = buf_.substr(pos_, static_cast<size_t>(*n));
  pos_ += static_cast<size_t>(*n);
  // The concrete type may be defined here, in messages of its own.
  auto id = TypeSequence(true);
  if (!id) return id.error();
  // The byte count lets a receiver skip the value; we read it whole instead, since Go's
  // count does not cover type definitions nested inside.
  auto count = Uint();
  if (!count) return count.error();
  // The interface counts as a level of its own, so interfaces nested in interfaces reach the depth
  // limit too.
  auto inner = TopValue(*id, depth + 1);
  if (!inner) return inner;
  if (auto s = Grow(v.items); !s.ok()) return s.error();
  v.items.push_back(std::move(*inner));
  return v;
}

// Reads a gob unsigned integer: up to 0x7f the byte is the value, above that it is a negated count
// of big-endian bytes. FF 80 is one byte holding 128.
common::Result<uint64_t> Decoder::Uint() {
  if (Remaining() == 0) return GobError("message ends in the middle of a value");
  auto b = static_cast<unsigned char>(buf_[pos_++]);
  if (b <= 0x7f) return static_cast<uint64_t>(b);
  int n = -static_cast<int>(static_cast<int8_t>(b));
  if (n > kMaxIntegerBytes) return GobError("invalid unsigned integer");
  // Checked before the loop, which reads buf_ without looking at its end.
  if (static_cast<size_t>(n) > Remaining()) return GobError("message ends in the middle of a value");
  uint64_t x = 0;
  for (int i = 0; i < n; ++i) x = (x << 8) | static_cast<unsigned char>(buf_[pos_++]);
  return x;
}

// Undoes the sign folding on top of Uint: 6 gives 3, while 5 gives ~2, which is -3. The id -65
// therefore travels as 129.
common::Result<int64_t> Decoder::Int() {
  auto u = Uint();
  if (!u) return u.error();
  // Bit 0 says whether the rest is complemented.
  if (*u & 1) return static_cast<int64_t>(~(*u >> 1));
  return static_cast<int64_t>(*u >> 1);
}

// Reads a length and that many bytes; what only names the thing in the error text. The length is
// checked against the message before it is charged or copied, so a false claim costs no memory.
common::Result<std::string> Decoder::Counted(const char* what) {
  auto n = Uint();
  if (!n) return n.error();
  if (*n > Remaining()) {
    return GobError(std::string(what) + " of " + std::to_string(*n) + " bytes runs past the end of its message");
  }
  if (auto c = Charge(static_cast<size_t>(*n)); !c.ok()) return c.error();
  std::string s = buf_.substr(pos_, static_cast<size_t>(*n));
  pos_ += static_cast<size_t>(*n);
  return s;
}

}  // namespace host::gob
