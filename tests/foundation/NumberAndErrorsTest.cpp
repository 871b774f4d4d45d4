#include <gtest/gtest.h>

#include <cmath>

#include "foundation/VISErrors.h"
#include "foundation/VISNumber.h"

namespace {

TEST(Errors, SetErrorFillsOnlyAGivenOutParameter) {
  VISError error;
  EXPECT_TRUE(VISErrors::setError(&error, 1005, "URL is invalid"));
  EXPECT_EQ(error, VISError::make(VISError::kAgentDomain, 1005, "URL is invalid"));
  EXPECT_TRUE(VISErrors::setError(nullptr, 1005, "URL is invalid"));
  EXPECT_TRUE(VISErrors::setNilError(&error));
  EXPECT_TRUE(error.empty());
  EXPECT_TRUE(VISErrors::setNilError(nullptr));
  EXPECT_EQ(VISErrors::createError(403, "Session was rejected by Orvia").domain,
            VISError::kAgentDomain);
}

TEST(Number, ParsesPlainDecimalsOnly) {
  struct Case {
    const char* text;
    std::optional<VISNumber> expected;
  };
  for (const Case& c :
       {Case{"17", VISNumber(17)}, Case{"-3", VISNumber(-3)}, Case{"2.5", VISNumber(2.5)},
        Case{"-0.25", VISNumber(-0.25)},
        Case{"9223372036854775807", VISNumber(int64_t{9223372036854775807})},
        Case{" 4 ", std::nullopt}, Case{"", std::nullopt}, Case{"-", std::nullopt},
        Case{"1e5", std::nullopt}, Case{"1,000", std::nullopt}, Case{"1.2.3", std::nullopt},
        Case{".", std::nullopt}, Case{"0x10", std::nullopt}, Case{"12a", std::nullopt}}) {
    std::optional<VISNumber> parsed = VISNumber::parse(c.text);
    ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << c.text;
    if (parsed) {
      EXPECT_EQ(*parsed, *c.expected) << c.text;
    }
  }
  std::optional<VISNumber> integer = VISNumber::parse("42");
  ASSERT_TRUE(integer);
  EXPECT_TRUE(integer->isInteger());
}

TEST(Number, TextIsPlainDecimal) {
  EXPECT_EQ(VISNumber(17).text(), "17");
  EXPECT_EQ(VISNumber(-3).text(), "-3");
  EXPECT_EQ(VISNumber(2.5).text(), "2.5");
  EXPECT_EQ(VISNumber(4.0).text(), "4");
}

TEST(Number, RealsOutsideTheIntegerRangeSaturate) {
  EXPECT_EQ(VISNumber(7.9).int64Value(), 7);
  EXPECT_EQ(VISNumber(-7.9).int64Value(), -7);
  EXPECT_EQ(VISNumber(1e300).int64Value(), INT64_MAX);
  EXPECT_EQ(VISNumber(-1e300).int64Value(), INT64_MIN);
  EXPECT_EQ(VISNumber(std::nan("")).int64Value(), 0);
}

}  // namespace
