/*
 * Decides which type a YAML 1.1 scalar has and reads its number. Plain text goes through
 * ResolvePlain, which tries null first, then picks numbers or booleans by the first character and
 * falls back to string. The number readers strip one sign, match the rest against one form after
 * another and put the sign back at the end. Integers too large for 64 bits saturate instead of
 * failing. The parsers write their output only on success, so a failed attempt leaves the caller's
 * value as it was. Explicit tags take a separate path that compares them with the standard prefix.
 */
#include "profile/yaml_scalar.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "profile/float_chars.h"

namespace profile {
namespace {

constexpr std::string_view kStandardPrefix = "tag:yaml.org,2002:";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// 99 is above every base used here (at most 16), so the base check in Digits also turns away
// characters that are no digit at all.
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

bool OneOf(std::string_view text, std::initializer_list<std::string_view> words) {
  for (std::string_view w : words) {
    if (text == w) return true;
  }
  return false;
}


// Only these exact spellings count: "yEs" stays a string, while a lone "y" or "N" is a boolean.
bool IsBool(std::string_view t) {
  return OneOf(t, {"y", "Y", "yes", "Yes", "YES", "n", "N", "no", "No", "NO", "true", "True", "TRUE",
                   "false", "False", "FALSE", "on", "On", "ON", "off", "Off", "OFF"});
}

// magnitude = magnitude * base + digit, saturating.
void Accumulate(uint64_t& magnitude, unsigned base, unsigned digit) {
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  // Dividing the limit, rather than multiplying first, tests for overflow without causing it. Once
  // at the maximum, the value stays there for every later digit.
  if (magnitude > (kMax - digit) / base) {
    magnitude = kMax;
  } else {
    magnitude = magnitude * base + digit;
  }
}

// Digits of one base with "_" allowed anywhere; at least one character.
bool Digits(std::string_view s, unsigned base, uint64_t& out) {
  if (s.empty()) return false;
  uint64_t v = 0;
  for (char c : s) {
    // Underscores add nothing, so "1_000" reads as 1000 and a lone "_" after a base prefix reads
    // as 0.
    if (c == '_') continue;
    const int d = DigitValue(c);
    if (d >= static_cast<int>(base)) return false;
    Accumulate(v, base, static_cast<unsigned>(d));
  }
  out = v;
  return true;
}

// One ":[0-5]?[0-9]" part of a base-60 number, without its colon.
bool Sexagesimal(std::string_view part, unsigned& out) {
  if (part.size() == 1 && IsDigit(part[0])) {
    out = static_cast<unsigned>(part[0] - '0');
    return true;
  }
  if (part.size() == 2 && part[0] >= '0' && part[0] <= '5' && IsDigit(part[1])) {
    out = static_cast<unsigned>((part[0] - '0') * 10 + (part[1] - '0'));
    return true;
  }
  return false;
}

// "[0-9][0-9_]*(:[0-5]?[0-9])+" (the first part's leading digit is checked by the caller).
bool Base60Int(std::string_view s, uint64_t& out) {
  const size_t colon = s.find(':');
  if (colon == std::string_view::npos) return false;
  uint64_t v = 0;
  if (!Digits(s.substr(0, colon), 10, v)) return false;
  std::string_view rest = s.substr(colon + 1);
  for (;;) {
    const size_t next = rest.find(':');
    unsigned part = 0;
    if (!Sexagesimal(rest.substr(0, next), part)) return false;
    // Each part shifts the total by 60: "190:20:30" goes 190, 11420, 685230. Only the first part
    // may exceed 59.
    Accumulate(v, 60, part);
    if (next == std::string_view::npos) break;
    rest = rest.substr(next + 1);
  }
  out = v;
  return true;
}

std::string_view StripSign(std::string_view s, bool& negative) {
  negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  return s;
}

// Whether "digits.digits[e[-+]digits]", out of a double's range, is so by being too large:
// the power of ten of its first non-zero digit, with the exponent, is not negative (the
// exponent alone does not tell, as "0.000...1" and "1000...e-5" show).
bool TooLarge(std::string_view clean) {
  const size_t e = clean.find('e');
  const std::string_view mantissa = clean.substr(0, e);
  const size_t dot = mantissa.find('.');
  const size_t first = mantissa.find_first_of("123456789");  // zero is never out of range
  if (first == std::string_view::npos) return false;
  // Position relative to the dot gives the power of ten: in "1000.0" it is 4 - 0 - 1 = 3, in
  // "0.001" it is -(4 - 1) = -3. The caller accepts only text with a dot, so dot is a real index.
  int64_t power = first < dot ? static_cast<int64_t>(dot - first) - 1 : -static_cast<int64_t>(first - dot);
  if (e != std::string_view::npos) {
    std::string_view digits = clean.substr(e + 1);
    const bool negative = !digits.empty() && digits[0] == '-';
    if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) digits.remove_prefix(1);
    int64_t exponent = 0;
    for (char c : digits) {
      // Growth stops once the exponent reaches 2^50, which keeps it within int64 however many
      // digits follow, while its sign still settles the answer.
      if (exponent < (int64_t{1} << 50)) exponent = exponent * 10 + (c - '0');
    }
    power += negative ? -exponent : exponent;
  }
  return power >= 0;
}

// "([0-9][0-9_]*)?\.[0-9_]*([eE][-+]?[0-9]+)?" with at least one digit; the value without
// its sign.
bool DecimalFloat(std::string_view s, double& out) {
  const size_t dot = s.find('.');
  // The dot is required, so "1e5" is no float and ends up as a string.
  if (dot == std::string_view::npos) return false;
  // Text before the dot must start with a digit: "_1.5" is refused, ".5" is not.
  if (dot > 0 && !IsDigit(s[0])) return false;
  std::string clean;
  clean.reserve(s.size());
  bool digit = false;
  size_t i = 0;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (IsDigit(c)) {
      digit = true;
      clean.push_back(c);
    } else if (c == '_') {
      continue;
    } else if (c == '.' && i == dot) {
      clean.push_back(c);
    } else {
      // Any other character ends the mantissa, a second dot or a colon included. Only an exponent
      // may follow, so base-60 text fails here and is left to Base60Float.
      break;
    }
  }
  if (!digit) return false;
  if (i < s.size()) {
    if (s[i] != 'e' && s[i] != 'E') return false;
    clean.push_back('e');
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) clean.push_back(s[i++]);
    if (i == s.size()) return false;
    for (; i < s.size(); ++i) {
      // Unlike the mantissa, the exponent takes no underscores.
      if (!IsDigit(s[i])) return false;
      clean.push_back(s[i]);
    }
  }
  double v = 0;
  const auto [end, ec] = FloatFromChars(clean.data(), clean.data() + clean.size(), v);
  if (end != clean.data() + clean.size()) return false;
  if (ec == std::errc::result_out_of_range) {
    // Too large is infinite; too small is zero.
    v = TooLarge(clean) ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc()) {
    return false;
  }
  out = v;
  return true;
}

// "[0-9][0-9_]*(:[0-5]?[0-9])+\.[0-9_]*", the value without its sign.
bool Base60Float(std::string_view s, double& out) {
  const size_t dot = s.find('.');
  if (dot == std::string_view::npos || dot == 0 || !IsDigit(s[0])) return false;
  uint64_t whole = 0;
  // The digit check above meets Base60Int's precondition. For "190:20:30.15" the whole part is
  // 685230 and the decimal fraction 0.15 is added to it.
  if (!Base60Int(s.substr(0, dot), whole)) return false;
  std::string fraction = "0.";
  for (char c : s.substr(dot + 1)) {
    if (c == '_') continue;
    if (!IsDigit(c)) return false;
    fraction.push_back(c);
  }
  double f = 0;
  FloatFromChars(fraction.data(), fraction.data() + fraction.size(), f);
  out = static_cast<double>(whole) + f;
  return true;
}

}  // namespace

bool ParseYamlInt(std::string_view text, IntValue& value) {
  bool negative = false;
  const std::string_view s = StripSign(text, negative);
  if (s.empty() || !IsDigit(s[0])) return false;
  uint64_t magnitude = 0;
  bool ok = false;
  if (s.size() >= 2 && s[0] == '0' && s[1] == 'b') {
    ok = Digits(s.substr(2), 2, magnitude);
  } else if (s.size() >= 2 && s[0] == '0' && s[1] == 'x') {
    ok = Digits(s.substr(2), 16, magnitude);
  } else if (s[0] == '0') {
    // A leading zero means octal: "017" is 15, and "08" fails and resolves to a string. Since this
    // case precedes the colon test, a base-60 integer cannot start with 0.
    ok = s.size() == 1 || Digits(s.substr(1), 8, magnitude);
  } else if (s.find(':') != std::string_view::npos) {
    ok = Base60Int(s, magnitude);
  } else {
    ok = Digits(s, 10, magnitude);
  }
  if (!ok) return false;
  value.negative = negative;
  value.magnitude = magnitude;
  return true;
}

bool ParseYamlFloat(std::string_view text, double& value) {
  bool negative = false;
  const std::string_view s = StripSign(text, negative);
  double v = 0;
  if (OneOf(s, {".inf", ".Inf", ".INF"})) {
    v = std::numeric_limits<double>::infinity();
  } else if (s.size() == text.size() && OneOf(s, {".nan", ".NaN", ".NAN"})) {
    v = std::numeric_limits<double>::quiet_NaN();
  } else if (!DecimalFloat(s, v) && !Base60Float(s, v)) {
    return false;
  }
  value = negative ? -v : v;
  return true;
}

bool IsNullText(std::string_view t) {
  // The longest null spelling has 4 characters, so longer text skips the comparisons.
  if (t.size() > 4) return false;
  return t.empty() || t == "~" || t == "null" || t == "Null" || t == "NULL";
}

ScalarType ResolvePlain(std::string_view text) {
  if (IsNullText(text)) return ScalarType::kNull;
  // Empty text has already returned as null, so the first character exists.
  const char c = text[0];
  if (IsDigit(c) || c == '+' || c == '-' || c == '.') {
    IntValue i;
    if (ParseYamlInt(text, i)) return ScalarType::kInt;
    double f = 0;
    if (ParseYamlFloat(text, f)) return ScalarType::kFloat;
    return ScalarType::kStr;
  }
  // "false" is the longest boolean, at 5 characters.
  if (text.size() <= 5 && IsBool(text)) return ScalarType::kBool;
  return ScalarType::kStr;
}

ScalarType TypeOfTag(std::string_view tag) {
  if (tag == "!") return ScalarType::kStr;
  // substr clamps to the tag's length, so a shorter tag simply compares unequal. The short form
  // "!!int" lacks the prefix and gives kOther.
  if (tag.substr(0, kStandardPrefix.size()) != kStandardPrefix) return ScalarType::kOther;
  const std::string_view name = tag.substr(kStandardPrefix.size());
  if (name == "str") return ScalarType::kStr;
  if (name == "int") return ScalarType::kInt;
  if (name == "float") return ScalarType::kFloat;
  if (name == "bool") return ScalarType::kBool;
  if (name == "null") return ScalarType::kNull;
  return ScalarType::kOther;
}

std::string ShortTag(std::string_view tag) {
  if (tag.substr(0, kStandardPrefix.size()) == kStandardPrefix) {
    // The name is not checked, so an unfamiliar one under the standard prefix is shortened as
    // well.
    return "!!" + std::string(tag.substr(kStandardPrefix.size()));
  }
  return std::string(tag);
}

std::string_view ImplicitTag(ScalarType type) {
  switch (type) {
    case ScalarType::kNull:
      return "!!null";
    case ScalarType::kBool:
      return "!!bool";
    case ScalarType::kInt:
      return "!!int";
    case ScalarType::kFloat:
      return "!!float";
    // kOther lands here together with kStr.
    default:
      return "!!str";
  }
}

}  // namespace profile
