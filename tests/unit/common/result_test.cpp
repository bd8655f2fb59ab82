#include <gtest/gtest.h>
#include "common/result.h"
TEST(Result, CarriesValueOrError) {
  common::Result<int> ok(3);
  common::Result<int> bad(common::Error{"x"});
  EXPECT_TRUE(ok.ok());
  EXPECT_EQ(3, *ok);
  EXPECT_FALSE(bad.ok());
  EXPECT_EQ("x", bad.error().text);
}
