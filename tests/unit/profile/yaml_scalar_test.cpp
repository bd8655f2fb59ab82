// The float forms of YAML 1.1 as the reader resolves them, out-of-range values included.
#include "profile/yaml_scalar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace profile {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(ParseYamlFloat, ValuesOfEachForm) {
  const std::string zeros(400, '0');
  struct Case {
    std::string text;
    double value;
  } cases[] = {
      {"1.5", 1.5},
      {"-1_000.25e-2", -10.0025},
      {"+.5", 0.5},
      {"190:20:30.15", 685230.15},
      {".inf", kInf},
      {"-.Inf", -kInf},
      // Out of range: the size of the number, not the sign of its exponent, says which way.
      {"1.e400", kInf},
      {"-1.0e+400", -kInf},
      {"1.0e-400", 0.0},
      {"0." + zeros + "1", 0.0},
      {"1" + zeros + ".0e-5", kInf},
      {"0." + zeros + "1e+800", kInf},
      {"1" + zeros + ".e-800", 0.0},
      {"0." + zeros + "1e401", 1.0},
  };
  for (const auto& c : cases) {
    double value = -7;
    ASSERT_TRUE(ParseYamlFloat(c.text, value)) << c.text.substr(0, 40);
    EXPECT_EQ(c.value, value) << c.text.substr(0, 40);
  }
  double value = 0;
  EXPECT_TRUE(ParseYamlFloat(".nan", value));
  EXPECT_TRUE(std::isnan(value));
  for (const char* text : {"1e5", "1.5e", "0x1.8p1", "inf", "1.2.3", ". 5", "1,5"}) {
    EXPECT_FALSE(ParseYamlFloat(text, value)) << text;
  }
}

// YAML 1.1's booleans resolve in each of their spellings, the five-letter ones too; longer or
// near texts stay strings.
TEST(ResolvePlain, BooleanWords) {
  for (const char* text : {"y", "Y", "yes", "Yes", "YES", "n", "N", "no", "No", "NO", "true", "True", "TRUE",
                           "false", "False", "FALSE", "on", "On", "ON", "off", "Off", "OFF"}) {
    EXPECT_EQ(ScalarType::kBool, ResolvePlain(text)) << text;
  }
  for (const char* text : {"falsey", "FALSE_", "fals", "tRUE", "yES", "oN", "offf", "nope", "Truth"}) {
    EXPECT_EQ(ScalarType::kStr, ResolvePlain(text)) << text;
  }
}

}  // namespace
}  // namespace profile
