// The records of a service profile, each declared once: member names, keys, kinds and rule
// words. Reading, validation and writing are generic over these declarations.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace profile {

// How a member holds its value.
enum class Kind : uint8_t {
  kText,            // UTF-8 text; empty is its empty value
  kUint32,          // 0 to 4294967295; 0 is its empty value
  kTextList,        // absent, or a list of texts
  kRecordList,      // absent, or a list whose entries are records or null
  kOptionalRecord,  // absent, or one record
  kRecord,          // a record held by value: present whenever its owner is
};

struct RecordType;

// One member of a record with everything the readers, the validator and the writer need.
struct Member {
  std::string_view name;      // as validation paths show it
  std::string_view yaml_key;  // matched exactly
  std::string_view json_key;  // matched exactly, then ignoring letter case; written as is
  Kind kind;
  const RecordType* record;   // the record type of the record kinds, else null
  std::string_view rules;     // rule words as declared, "" for none
  std::string_view about;     // what the member is for, as the JSON Schema describes it
};

// A record: its name and its members in the order they are written.
struct RecordType {
  std::string_view name;
  std::span<const Member> members;
  std::string_view about;  // what the record is for

  // Index of the member with this YAML key, or -1.
  int FindYamlKey(std::string_view key) const;
  // Index of the member with this JSON key (exact match first, then ASCII case-insensitive),
  // or -1.
  int FindJsonKey(std::string_view key) const;
};

// Readers track which members a mapping has set in a 32-bit mask.
inline constexpr size_t kMaxMembers = 32;

// The root record of a service profile.
const RecordType& ProfileType();

// The kind of each entry of a list kind: a text or an optional record.
constexpr Kind EntryKind(Kind list) { return list == Kind::kTextList ? Kind::kText : Kind::kOptionalRecord; }

// The type name that reading errors show for a value of this kind ("string", "uint32",
// "[]string", "profile.Endpoint", "[]profile.Endpoint").
std::string TypeName(Kind kind, const RecordType* record);

}  // namespace profile
