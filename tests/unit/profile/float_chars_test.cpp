// The double reader that stands in for std::from_chars where the C++ library lacks it: the
// same end, result and bits, checked against a table of expectations and, where the library
// has the floating-point overload, against the library itself.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <version>

#include "profile/float_chars.h"

namespace profile {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kUntouched = 42.5;  // what `value` holds before the call

struct Case {
  std::string text;
  std::errc ec;
  size_t used;  // characters read
  double value;  // with ec != errc(), the value must stay kUntouched
};

void PrintTo(const Case& c, std::ostream* os) { *os << "\"" << c.text.substr(0, 40) << "\""; }

// head, n zeros, tail. Appended, not joined with +: a literal joined onto a temporary string
// trips GCC 12's -Wrestrict at -O3.
std::string WithZeros(const char* head, size_t n, const char* tail) {
  std::string text(head);
  text.append(n, '0');
  text += tail;
  return text;
}

// Same bits, NaN's sign included (any NaN payload counts as the same).
void ExpectSameDouble(double expected, double actual) {
  if (std::isnan(expected)) {
    EXPECT_TRUE(std::isnan(actual)) << actual;
  } else {
    EXPECT_EQ(expected, actual);
  }
  EXPECT_EQ(std::signbit(expected), std::signbit(actual)) << actual;
}

void ExpectCase(const Case& c, std::from_chars_result (*read)(const char*, const char*, double&)) {
  double value = kUntouched;
  const char* first = c.text.data();
  const std::from_chars_result r = read(first, first + c.text.size(), value);
  EXPECT_EQ(c.ec, r.ec);
  EXPECT_EQ(c.used, static_cast<size_t>(r.ptr - first));
  ExpectSameDouble(c.ec == std::errc() ? c.value : kUntouched, value);
}

class FloatTexts : public testing::TestWithParam<Case> {};

TEST_P(FloatTexts, Portable) { ExpectCase(GetParam(), FloatFromCharsPortable); }

TEST_P(FloatTexts, AsBuilt) { ExpectCase(GetParam(), FloatFromChars); }

#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
// The table itself holds what the library's from_chars does.
std::from_chars_result Library(const char* first, const char* last, double& value) {
  return std::from_chars(first, last, value);
}
TEST_P(FloatTexts, Library) { ExpectCase(GetParam(), Library); }
#endif

constexpr std::errc kOk{};
constexpr std::errc kRange = std::errc::result_out_of_range;
constexpr std::errc kInvalid = std::errc::invalid_argument;

INSTANTIATE_TEST_SUITE_P(
    Table, FloatTexts,
    testing::Values(
        // Plain forms.
        Case{"0", kOk, 1, 0.0}, Case{"-0", kOk, 2, -0.0}, Case{"-0.0e7", kOk, 6, -0.0},
        Case{"1.", kOk, 2, 1.0}, Case{".5", kOk, 2, 0.5}, Case{"00012", kOk, 5, 12.0},
        Case{"1E-2", kOk, 4, 0.01}, Case{"123.456e-2x", kOk, 10, 1.23456},
        Case{"-2.5e+3", kOk, 7, -2500.0},
        // Where from_chars stops early: an exponent without digits, a hex prefix, "_".
        Case{"1e", kOk, 1, 1.0}, Case{"1e+", kOk, 1, 1.0}, Case{"1.5E-z", kOk, 3, 1.5},
        Case{"0x10", kOk, 1, 0.0}, Case{"1_000", kOk, 1, 1.0}, Case{"1.2.3", kOk, 3, 1.2},
        // What strtod takes but from_chars does not.
        Case{" 1", kInvalid, 0, 0}, Case{"+1", kInvalid, 0, 0}, Case{"", kInvalid, 0, 0},
        Case{".", kInvalid, 0, 0}, Case{"-", kInvalid, 0, 0}, Case{".e5", kInvalid, 0, 0},
        Case{"-.", kInvalid, 0, 0}, Case{"e5", kInvalid, 0, 0}, Case{"--1", kInvalid, 0, 0},
        // Infinities and NaNs in any case, "infinity" whole or its "inf".
        Case{"inf", kOk, 3, kInf}, Case{"-INFINITY", kOk, 9, -kInf}, Case{"infin", kOk, 3, kInf},
        Case{"InFiNiTyX", kOk, 8, kInf}, Case{"nan", kOk, 3, kNan}, Case{"-NaN", kOk, 4, -kNan},
        Case{"nan(abc_1)", kOk, 10, kNan}, Case{"nan(", kOk, 3, kNan}, Case{"NaN()", kOk, 5, kNan},
        Case{"nan(a-b)", kOk, 3, kNan}, Case{"in", kInvalid, 0, 0},
        // The ends of the range: largest, smallest normal and subnormal, rounding at both.
        Case{"1.7976931348623157e308", kOk, 22, 0x1.fffffffffffffp+1023},
        Case{"1.7976931348623158e308", kOk, 22, 0x1.fffffffffffffp+1023},
        Case{"1.7976931348623159e308", kRange, 22, 0}, Case{"1e400", kRange, 5, 0},
        Case{"-1e400", kRange, 6, 0}, Case{"1e-400", kRange, 6, 0},
        Case{"2.2250738585072014e-308", kOk, 23, 0x1p-1022},
        Case{"1e-310", kOk, 6, 1e-310},
        Case{"4.9406564584124654e-324", kOk, 23, 0x0.0000000000001p-1022},
        Case{"2.4703282292062328e-324", kOk, 23, 0x0.0000000000001p-1022},
        Case{"2.4703282292062327e-324", kRange, 23, 0},
        // Exponents far past any double; zero stays zero under any of them.
        Case{"1e-99999999999999999999", kRange, 23, 0},
        Case{"1e99999999999999999999", kRange, 22, 0},
        Case{"0e999999999999999999999", kOk, 23, 0.0},
        Case{WithZeros("0.", 400, "1"), kRange, 403, 0},
        Case{WithZeros("1", 400, "e-400"), kOk, 406, 1.0},
        Case{WithZeros("0.", 400, "1e401"), kOk, 407, 1.0},
        // Many digits: correctly rounded, ties to even.
        Case{"0.1000000000000000055511151231257827021181583404541015625", kOk, 57, 0.1},
        Case{"9007199254740993", kOk, 16, 9007199254740992.0},
        Case{"9007199254740993.00000000000000000001", kOk, 37, 9007199254740994.0},
        Case{"9007199254740995", kOk, 16, 9007199254740996.0},
        Case{"3.14159265358979323846264338327950288419716939937510", kOk, 52, 3.141592653589793}));

// Only the given range is read, not up to a terminating NUL.
TEST(FloatFromCharsPortable, StopsAtTheEndOfTheRange) {
  const char text[] = "12345";
  double value = kUntouched;
  const std::from_chars_result r = FloatFromCharsPortable(text, text + 2, value);
  EXPECT_EQ(std::errc(), r.ec);
  EXPECT_EQ(text + 2, r.ptr);
  EXPECT_EQ(12.0, value);
  const char inf[] = "infinity";
  EXPECT_EQ(inf + 3, FloatFromCharsPortable(inf, inf + 5, value).ptr);
}

}  // namespace
}  // namespace profile
