#include "profile/document.h"

#include <stdexcept>

namespace kx::profile {
namespace {

// Indices are 32-bit and kAbsent is reserved; a document that would outgrow them is refused.
void CheckRoom(size_t size, size_t more) {
  if (size + more >= kAbsent) throw std::length_error("profile document too large");
}

}  // namespace

Document::Document(const RecordType& type) : root(&type) { NewRecord(type); }

uint32_t Document::NewRecord(const RecordType& type) {
  CheckRoom(slots.size(), type.members.size());
  const auto base = static_cast<uint32_t>(slots.size());
  for (const Member& m : type.members) slots.push_back(Empty(m.kind));
  for (size_t i = 0; i < type.members.size(); ++i) {
    const Member& m = type.members[i];
    // Taken apart: NewRecord may move `slots`.
    if (m.kind == Kind::kRecord) {
      const uint32_t nested = NewRecord(*m.record);
      slots[base + i].a = nested;
    }
  }
  return base;
}

void Document::ResetRecord(const RecordType& type, uint32_t base) {
  for (size_t i = 0; i < type.members.size(); ++i) {
    const Member& m = type.members[i];
    if (m.kind == Kind::kRecord) {
      ResetRecord(*m.record, slots[base + i].a);
    } else {
      slots[base + i] = Empty(m.kind);
    }
  }
}

Slot Document::AddText(std::string_view bytes) {
  CheckRoom(text.size(), bytes.size());
  Slot slot{static_cast<uint32_t>(text.size()), static_cast<uint32_t>(bytes.size())};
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

}  // namespace kx::profile
