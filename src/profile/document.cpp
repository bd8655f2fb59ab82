#include "profile/document.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <utility>

namespace kx::profile {
namespace {

// Indices are 32-bit and kAbsent is reserved; a document that would outgrow them is refused.
void CheckRoom(size_t size, size_t more) {
  if (size + more >= kAbsent) throw std::length_error("profile document too large");
}

// A large profile fills megabytes of fresh memory, and taking a page fault for each 4 KiB
// page is slow on some virtual machines: the next window of the reserved capacity is mapped
// in with one call instead. Where the kernel lacks the call nothing changes.
constexpr size_t kWindow = size_t{1} << 20;
constexpr uintptr_t kPage = 4096;

template <class Container>
void MapAhead(const Container& v, Document::MappedAhead& state) {
  constexpr size_t kSize = sizeof(typename Container::value_type);
  if (state.data != v.data()) state = Document::MappedAhead{v.data(), 0};
  const size_t used = v.size() * kSize;
  if (used + kWindow / 2 < state.bytes) return;
  const size_t until = std::min(v.capacity() * kSize, used + kWindow);
  const auto base = reinterpret_cast<uintptr_t>(v.data());
  const uintptr_t from = (base + std::max(state.bytes, used) + kPage - 1) & ~(kPage - 1);
  const uintptr_t to = (base + until) & ~(kPage - 1);
  if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
  state.bytes = until;
}

}  // namespace

Document::Document(const RecordType& type, std::string text_read) : root(&type), source(std::move(text_read)) {
  NewRecord(type);
}

uint32_t Document::NewRecord(const RecordType& type) {
  const size_t count = type.members.size();
  CheckRoom(slots.size(), count);
  const auto base = static_cast<uint32_t>(slots.size());
  for (const Member& m : type.members) slots.push_back(Empty(m.kind));
  MapAhead(slots, slots_mapped);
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
  MapAhead(entries, entries_mapped);
  return Slot{start, static_cast<uint32_t>(count)};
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
  CheckRoom(source.size() + text.size(), bytes.size());
  Slot slot{static_cast<uint32_t>(source.size() + text.size()), static_cast<uint32_t>(bytes.size())};
  text.append(bytes);
  MapAhead(text, text_mapped);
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
