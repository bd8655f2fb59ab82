// Reads a gob stream (type definitions and values, as Go's encoding/gob writes them) into
// dynamic values. Hostile input ends in an error, never in a crash, a hang or an allocation
// out of proportion to the bytes that actually arrived.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "host/gob_value.h"

namespace host::gob {

// Where the decoder's bytes come from.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to `size` bytes; 0 means the end of the data.
  virtual common::Result<size_t> Read(char* buffer, size_t size) = 0;
};

// A source over bytes held in memory.
class StringSource : public ByteSource {
 public:
  explicit StringSource(std::string_view data) : data_(data) {}
  common::Result<size_t> Read(char* buffer, size_t size) override;

 private:
  std::string_view data_;
};

struct Limits {
  // Largest single message, in bytes.
  size_t max_message = 16u << 20;
  // All bytes of the stream together.
  size_t max_stream = 64u << 20;
  // Nesting of values (structs, slices, maps, interfaces) inside one value.
  int max_depth = 100;
  // Parts (scalars, elements, fields) of one value.
  size_t max_values = 1u << 20;
  // Memory one value may take: this much for each byte of the stream received so far, plus
  // a fixed allowance, so that small replies never meet the limit.
  size_t memory_per_byte = 16;
  size_t memory_base = 4u << 20;
};

class Decoder {
 public:
  explicit Decoder(ByteSource& source, Limits limits = {});

  // Reads the next value, with the type definitions that precede it.
  common::Result<Value> Decode();

  // True when the last Decode failed because the stream ended cleanly before a value began.
  bool AtEnd() const { return at_end_; }

 private:
  // What a type id stands for, as its definition described it.
  struct TypeDef {
    enum class Shape { Array, Slice, Struct, Map, Encoded } shape = Shape::Struct;
    int32_t id = 0;
    SharedName name;
    int32_t elem = 0;
    int32_t key = 0;
    int64_t length = 0;
    Marshaler marshaler = Marshaler::Gob;
    std::vector<std::pair<SharedName, int32_t>> fields;
  };

  common::Status ReceiveMessage(bool& clean_end);
  common::Status ReadFromSource(char* buffer, size_t size, bool& clean_end);
  common::Result<int32_t> TypeSequence(bool in_interface);
  common::Status ReceiveType(int64_t id);
  common::Result<TypeDef> TypeFromWire(const Value& wire, int64_t id);
  common::Status CheckTypeKnown(int32_t id);
  const TypeDef* Find(int32_t id) const;
  // The type's name for error texts; types need not have one.
  static std::string Label(const TypeDef& type);

  common::Result<Value> TopValue(int32_t id, int depth);
  common::Result<Value> FieldValue(int32_t id, int depth);
  common::Result<Value> StructValue(const TypeDef& type, int depth);
  common::Result<Value> ListValue(const TypeDef& type, int depth);
  common::Result<Value> MapValue(const TypeDef& type, int depth);
  common::Result<Value> InterfaceValue(int depth);
  common::Result<Value> DecodeValue();

  // Counts memory a value takes against the limit.
  common::Status Charge(size_t bytes);
  // Room for `count` more entries, charged before it is taken.
  template <class T>
  common::Status Reserve(std::vector<T>& list, size_t count);
  // Room for one more entry, growing by doubling as entries actually arrive.
  template <class T>
  common::Status Grow(std::vector<T>& list);

  common::Result<uint64_t> Uint();
  common::Result<int64_t> Int();
  common::Result<std::string> Counted(const char* what);
  size_t Remaining() const { return buf_.size() - pos_; }

  ByteSource& source_;
  Limits limits_;
  std::string buf_;  // the current message
  size_t pos_ = 0;
  size_t stream_bytes_ = 0;
  size_t values_ = 0;
  size_t memory_ = 0;  // what the value being decoded takes, as charged
  // Bytes of the current message that elements of enclosing lists, reserved but not yet
  // decoded, will take: at least one each.
  size_t pledged_ = 0;
  bool at_end_ = false;
  std::map<int32_t, TypeDef> types_;
  std::set<int32_t> checked_;
};

}  // namespace host::gob
