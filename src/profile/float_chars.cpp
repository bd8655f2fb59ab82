#include "profile/float_chars.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <version>

namespace profile {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether [p, last) begins with `word` (lower case), in any case.
bool StartsWithWord(const char* p, const char* last, std::string_view word) {
  if (static_cast<size_t>(last - p) < word.size()) return false;
  for (char w : word) {
    if (Lower(*p++) != w) return false;
  }
  return true;
}

bool IsNanChar(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

}  // namespace

std::from_chars_result FloatFromChars(const char* first, const char* last, double& value) {
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
  return std::from_chars(first, last, value);
#else
  return FloatFromCharsPortable(first, last, value);
#endif
}

std::from_chars_result FloatFromCharsPortable(const char* first, const char* last, double& value) {
  const char* p = first;
  const bool negative = p != last && *p == '-';
  if (negative) ++p;
  const double sign = negative ? -1.0 : 1.0;

  if (StartsWithWord(p, last, "inf")) {
    p += StartsWithWord(p, last, "infinity") ? 8 : 3;
    value = sign * std::numeric_limits<double>::infinity();
    return {p, std::errc()};
  }
  if (StartsWithWord(p, last, "nan")) {
    p += 3;
    if (p != last && *p == '(') {
      const char* q = p + 1;
      while (q != last && IsNanChar(*q)) ++q;
      if (q != last && *q == ')') p = q + 1;
    }
    value = std::copysign(std::numeric_limits<double>::quiet_NaN(), sign);
    return {p, std::errc()};
  }

  // The digits without the point, scaled by a power of ten: strtod then meets no radix
  // character, the one part of its grammar that follows the locale.
  std::string text = negative ? "-" : "";
  int64_t fraction_digits = 0;
  bool any_digit = false;
  for (; p != last && IsDigit(*p); ++p) {
    text.push_back(*p);
    any_digit = true;
  }
  if (p != last && *p == '.') {
    const char* q = p + 1;
    for (; q != last && IsDigit(*q); ++q) {
      text.push_back(*q);
      ++fraction_digits;
      any_digit = true;
    }
    if (any_digit) p = q;
  }
  if (!any_digit) return {first, std::errc::invalid_argument};

  // An exponent counts only with at least one digit ("1e+" is 1, ending before the "e"). Its
  // magnitude saturates far beyond any double, yet below where adding the digit count of
  // the fraction could overflow.
  constexpr int64_t kExponentCap = int64_t{1} << 50;
  int64_t exponent = 0;
  if (p != last && (*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    bool exponent_negative = false;
    if (q != last && (*q == '+' || *q == '-')) exponent_negative = *q++ == '-';
    if (q != last && IsDigit(*q)) {
      for (; q != last && IsDigit(*q); ++q) {
        if (exponent < kExponentCap) exponent = exponent * 10 + (*q - '0');
      }
      if (exponent_negative) exponent = -exponent;
      p = q;
    }
  }
  const bool zero = text.find_first_not_of("-0") == std::string::npos;
  text += 'e';
  text += std::to_string(exponent - fraction_digits);

  // strtod rounds to nearest, as from_chars does; what rounds to an infinity or, from
  // non-zero digits, to zero is out of range.
  const double v = std::strtod(text.c_str(), nullptr);
  if (std::isinf(v) || (v == 0 && !zero)) return {p, std::errc::result_out_of_range};
  value = v;
  return {p, std::errc()};
}

}  // namespace profile
