/*
 * Grows and clears the flat arrays behind a document. Records and lists are referred to by index,
 * so an append may move an array without breaking them. Each append is preceded by a size check
 * that throws.
 */
#include "profile/document.h"

#include <stdexcept>
#include <utility>

namespace profile {
namespace {

// Indices are 32-bit and kAbsent is reserved; a document that would outgrow them is refused.
void CheckRoom(size_t size, size_t more) {
  if (size + more >= kAbsent) throw std::length_error("profile document too large");
}

}  // namespace

Document::Document(const RecordType& type, std::string text_read) : root(&type), source(std::move(text_read)) {
  NewRecord(type);
}

uint32_t Document::NewRecord(const RecordType& type) {
  const size_t count = type.members.size();
  CheckRoom(slots.size(), count);
  const auto base = static_cast<uint32_t>(slots.size());
  // This record's slots are all appended before any nested one, which keeps them contiguous: in an
  // empty document, three members, the second a by-value record of two, take slots 0 to 2, the
  // nested members 3 and 4, and slot 1 holds 3.
  for (const Member& m : type.members) slots.push_back(Empty(m.kind));
  for (size_t i = 0; i < count; ++i) {
    const Member& m = type.members[i];
    if (m.kind == Kind::kRecord) {
      // Taken apart: NewRecord may move `slots`.
      const uint32_t nested = NewRecord(*m.record);
      slots[base + i].a = nested;
    }
  }
  return base;
}

Slot Document::AddEntries(const Slot* first, size_t count) {
  CheckRoom(entries.size(), count);
  const auto start = static_cast<uint32_t>(entries.size());
  entries.insert(entries.end(), first, first + count);
  return Slot{start, static_cast<uint32_t>(count)};
}

void Document::ResetRecord(const RecordType& type, uint32_t base) {
  for (size_t i = 0; i < type.members.size(); ++i) {
    const Member& m = type.members[i];
    if (m.kind == Kind::kRecord) {
      // The nested record keeps its place; Empty would overwrite its index with kAbsent.
      ResetRecord(*m.record, slots[base + i].a);
    } else {
      slots[base + i] = Empty(m.kind);
    }
  }
}

Slot Document::AddText(std::string_view bytes) {
  CheckRoom(source.size() + text.size(), bytes.size());
  // Offsets run on past the source: with 100 source bytes and 20 of text, the next value starts at
  // 120.
  Slot slot{static_cast<uint32_t>(source.size() + text.size()), static_cast<uint32_t>(bytes.size())};
  text.append(bytes);
  return slot;
}

bool Document::IsEmpty(Kind kind, Slot slot) const {
  switch (kind) {
    case Kind::kText:
      return slot.b == 0;
    case Kind::kUint32:
      return slot.a == 0;
    case Kind::kTextList:
    case Kind::kRecordList:
      return slot.a == kAbsent || slot.b == 0;
    case Kind::kOptionalRecord:
      return slot.a == kAbsent;
    case Kind::kRecord:
      return false;
  }
  return true;
}

common::Error ReadFailure(Marks* marks, std::string message, Mark at) {
  // Copied, because the return below moves the message away.
  if (marks) marks->read_failures = {Located{at, message}};
  return common::Error{std::move(message)};
}

}  // namespace profile
