#include <gtest/gtest.h>
#include "common/result.h"
TEST(Result, CarriesValueOrError) {
  kx::Result<int> ok(3);
  kx::Result<int> bad(kx::Error{"x"});
  EXPECT_TRUE(ok.ok());
  EXPECT_EQ(3, *ok);
  EXPECT_FALSE(bad.ok());
  EXPECT_EQ("x", bad.error().text);
}
