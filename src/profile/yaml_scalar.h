// YAML 1.1 scalar typing: the implicit types of plain scalars (null, bool, int, float, str)
// and the number forms, as the YAML reader needs them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace profile {

enum class ScalarType : uint8_t { kNull, kBool, kInt, kFloat, kStr, kOther };

// The type YAML 1.1's tag repository gives a plain, untagged scalar.
ScalarType ResolvePlain(std::string_view text);

// Whether a plain, untagged scalar is null ("", "~", "null", "Null", "NULL").
bool IsNullText(std::string_view text);

// The type an explicit tag names ("!" is the non-specific tag: a string).
ScalarType TypeOfTag(std::string_view tag);

// "!!int" for the full form of a standard tag; other tags unchanged.
std::string ShortTag(std::string_view tag);

// The short tag of an implicit type.
std::string_view ImplicitTag(ScalarType type);

// A whole number: its sign and its magnitude, saturated at the largest uint64.
struct IntValue {
  bool negative = false;
  uint64_t magnitude = 0;
};

// Reads any YAML 1.1 int form: decimal with sign and "_", 0b binary, 0 octal, 0x hex, base 60
// ("1:20"). False when the text is no such form.
bool ParseYamlInt(std::string_view text, IntValue& value);

// Reads any YAML 1.1 float form: decimal with exponent, base 60, .inf, -.Inf, .nan.
bool ParseYamlFloat(std::string_view text, double& value);

}  // namespace profile
