#include <gtest/gtest.h>

#include <type_traits>

#include "common/result.h"

// A Status has no truth value of its own: a test written the old way round (true on failure)
// must not compile with the meaning turned over.
static_assert(!std::is_constructible_v<bool, common::Status>);

TEST(Result, CarriesValueOrError) {
  common::Result<int> ok(3);
  common::Result<int> bad(common::Error{"x"});
  EXPECT_TRUE(ok.ok());
  EXPECT_EQ(3, *ok);
  EXPECT_FALSE(bad.ok());
  EXPECT_EQ("x", bad.error().text);
}

TEST(Status, SuccessUnlessMadeFromAnError) {
  const common::Status success;
  EXPECT_TRUE(success.ok());
  EXPECT_THROW(static_cast<void>(success.error()), std::bad_optional_access);

  const common::Status failed = common::Fail("no");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ("no", failed.error().text);
  EXPECT_FALSE(failed.error().usage);
  EXPECT_FALSE(failed.error().answered);

  // The whole error travels, its flags too.
  const common::Status usage = common::Error::Usage();
  ASSERT_FALSE(usage.ok());
  EXPECT_TRUE(usage.error().usage);
  const common::Status answered = common::Error::Answered("denied");
  ASSERT_FALSE(answered.ok());
  EXPECT_EQ("denied", answered.error().text);
  EXPECT_TRUE(answered.error().answered);
}
