// The profile document: plain data laid out by the record declarations of schema.h, and its
// four operations (read YAML, read JSON, validate, write JSON).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "profile/schema.h"

namespace profile {

using common::Status;
using common::Result;

// Marks an absent list or record.
inline constexpr uint32_t kAbsent = 0xFFFFFFFFu;

// One value: a member of a record or an entry of a list. What the two words hold depends on
// the kind the declaration gives it:
//   text: a = offset of its bytes (see Document::Text), b = length
//   uint32: a = the number
//   list: a = first entry in Document::entries (kAbsent when absent), b = entry count
//   record (optional, by value, or a list entry): a = first member slot in Document::slots
//   (kAbsent when absent)
// 32-bit words rather than 64-bit ones save ~20% of peak memory on a 10 MB profile.
struct Slot {
  uint32_t a = 0;
  uint32_t b = 0;
};

// All values of one document in a few flat arrays, so that a large profile costs a few
// allocations rather than one per value. Records are addressed by the index of their first
// member slot; the root record starts at 0. Text values that stand verbatim in the text read
// point into it instead of being copied.
struct Document {
  // A fresh document: the root record with every member empty. `source` is the text being
  // read, kept for the values that point into it.
  explicit Document(const RecordType& root = ProfileType(), std::string source = {});

  const RecordType* root;
  std::vector<Slot> slots;    // members of every record, each record's members contiguous
  std::vector<Slot> entries;  // entries of every list, each list's entries contiguous
  std::string source;         // text offsets below source.size() point here
  std::string text;           // and the others here, after subtracting source.size()

  // Appends a record with every member empty and returns its first slot.
  uint32_t NewRecord(const RecordType& type);
  // Appends the entries of one list and returns it as a list slot.
  Slot AddEntries(const Slot* first, size_t count);
  // Sets every member of the record at `base` back to empty.
  void ResetRecord(const RecordType& type, uint32_t base);
  // Stores text bytes and returns them as a text slot.
  Slot AddText(std::string_view bytes);
  std::string_view Text(Slot slot) const {
    if (slot.a < source.size()) return std::string_view(source).substr(slot.a, slot.b);
    return std::string_view(text).substr(slot.a - source.size(), slot.b);
  }

  // The empty value of a member of this kind (a by-value record is reset, not replaced).
  static Slot Empty(Kind kind) {
    return (kind == Kind::kText || kind == Kind::kUint32) ? Slot{0, 0} : Slot{kAbsent, 0};
  }
  // Whether the writer leaves the value out: empty text, 0, an absent or empty list, an
  // absent record. A by-value record is never empty.
  bool IsEmpty(Kind kind, Slot slot) const;
};

// Readers refuse larger texts: the document addresses its values with 32-bit indices.
inline constexpr size_t kMaxInputBytes = size_t{1} << 30;

// Reads a YAML profile (YAML 1.1; UTF-8, or UTF-16 with a byte-order mark). The document
// keeps `bytes`: pass them with std::move when they are not needed afterwards.
Result<Document> ReadYaml(std::string bytes, const RecordType& root = ProfileType());

// Reads a JSON profile.
Result<Document> ReadJson(std::string_view bytes, const RecordType& root = ProfileType());

// Applies the declared rule words; the error lists every failure, one line each.
Status Validate(const Document& document);

// The indented JSON form, handed to `sink` in pieces.
void WriteJson(const Document& document, const std::function<void(std::string_view)>& sink);
// The indented JSON form as one text.
std::string WriteJson(const Document& document);

}  // namespace profile
