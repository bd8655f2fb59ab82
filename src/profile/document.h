// The profile document: plain data laid out by the record declarations of schema.h, and its
// four operations (read YAML, read JSON, validate, write JSON).
#pragma once

#include <cstddef>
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

// A place in the text read: 1-based line and column, the column counted in characters.
// 0 stands for unknown.
struct Mark {
  uint32_t line = 0;
  uint32_t column = 0;
};

// A failure at a place in the text: what `profile check` lists, one line each.
struct Located {
  Mark mark;
  std::string message;
};

// Where the values of a document stood in the text it was read from. Readers keep them only
// when asked (`profile check`), so that reading for validate costs nothing more.
struct Marks {
  std::vector<Mark> slots;    // parallel to Document::slots: where the member's key stands
  std::vector<Mark> entries;  // parallel to Document::entries: where the entry's value begins
  Mark root;                  // where the root record begins
  std::vector<Located> read_failures;  // when reading failed: each failure with its place

  Mark AtSlot(size_t index) const { return index < slots.size() ? slots[index] : Mark{}; }
  Mark AtEntry(size_t index) const { return index < entries.size() ? entries[index] : Mark{}; }
  void SetSlot(size_t index, Mark mark) {
    if (slots.size() <= index) slots.resize(index + 1);
    slots[index] = mark;
  }
  // A list's entries were stored from `first` on: their marks, `pending` from `from` on,
  // move there.
  void TakeEntries(uint32_t first, std::vector<Mark>& pending, size_t from) {
    entries.resize(first);
    entries.insert(entries.end(), pending.begin() + static_cast<std::ptrdiff_t>(from), pending.end());
    pending.resize(from);
  }
};

// Reading ends with one failure: noted with its place in `marks` when given, and returned.
common::Error ReadFailure(Marks* marks, std::string message, Mark at);

// Readers refuse larger texts: the document addresses its values with 32-bit indices.
inline constexpr size_t kMaxInputBytes = size_t{1} << 30;

// Reads a YAML profile (YAML 1.1; UTF-8, or UTF-16 with a byte-order mark). The document
// keeps `bytes`: pass them with std::move when they are not needed afterwards.
// With `marks`, also notes where each value stood (and, when reading fails, where).
Result<Document> ReadYaml(std::string bytes, const RecordType& root = ProfileType(), Marks* marks = nullptr);

// Reads a JSON profile; `marks` as for ReadYaml.
Result<Document> ReadJson(std::string_view bytes, const RecordType& root = ProfileType(), Marks* marks = nullptr);

// One member or entry that failed a rule word.
struct RuleFailure {
  std::string field;    // the path from the root: Profile.Endpoints[0].Public_dns
  std::string rule;     // the rule's name as failures show it: "required", "eq|eq|eq"
  std::string message;  // the line Validate gives for it
  // Where it stands, when read with marks: the member's or entry's own place, or for an
  // empty member never written, its record's.
  Mark mark;
};

// Applies the declared rule words; each failure in the order of the document, placed by
// `marks` when given.
std::vector<RuleFailure> RuleFailures(const Document& document, const Marks* marks = nullptr);
// The same, as one error that lists every failure, one line each.
Status Validate(const Document& document);
// The error Validate gives for these failures; none when there are none.
Status ValidationStatus(const std::vector<RuleFailure>& failures);

// The indented JSON form, handed to `sink` in pieces.
void WriteJson(const Document& document, const std::function<void(std::string_view)>& sink);
// The indented JSON form as one text.
std::string WriteJson(const Document& document);

}  // namespace profile
