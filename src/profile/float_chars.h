// A double from its decimal text, with std::from_chars's grammar and results, also where the
// C++ library has from_chars only for integers (libc++ up to 16, as on older macOS).
#pragma once

#include <charconv>

namespace profile {

// std::from_chars(first, last, value) for a double in its general format, by the library's
// own overload where it has one, else by FloatFromCharsPortable.
std::from_chars_result FloatFromChars(const char* first, const char* last, double& value);

// The same text, end and result as std::from_chars for a double (general format): an
// optional "-", digits with at most one ".", an optional exponent, or inf, infinity, nan,
// nan(...) in any case; no leading space or "+", no hex. A value too large or too small for
// a double is result_out_of_range and leaves `value` as it was; the value is the nearest
// double, whatever the C locale's decimal point.
std::from_chars_result FloatFromCharsPortable(const char* first, const char* last, double& value);

}  // namespace profile
