#include <gtest/gtest.h>

#include "foundation/VISAutomationManagerNumberCodec.h"
#include "foundation/VISParameterHelpers.h"
#include "support/VISPrintedParamName.h"

namespace {

using Codec = VISAutomationManagerNumberCodec;

std::string scrambled(const std::string& text) {
  std::string out;
  EXPECT_TRUE(Codec::encode(text, &out));
  return out;
}

TEST(ParameterHelpers, ValidateKey) {
  VISError error;
  EXPECT_FALSE(VISParameterHelpers::validateKey(std::nullopt, &error));
  EXPECT_EQ(error, VISError::make(VISError::kAgentDomain, 1000, "The supplied key is nil"));
  EXPECT_FALSE(VISParameterHelpers::validateKey(std::string(), &error));
  EXPECT_EQ(error, VISError::make(VISError::kAgentDomain, 1004, "The key is empty"));
  EXPECT_TRUE(VISParameterHelpers::validateKey(std::string("userid")));
}

TEST(ParameterHelpers, StringParameterIsFoundInAnyCase) {
  VISParameterMap parameters{{"sessionid", "QUJD"}, {"empty", ""}};
  std::string value;
  EXPECT_TRUE(VISParameterHelpers::getStringParameter(parameters, "SessionId", &value));
  EXPECT_EQ(value, "QUJD");
  EXPECT_TRUE(VISParameterHelpers::getStringParameter(parameters, "sessionid", nullptr));
}

struct FailureCase {
  const char* name;
  long code;
  const char* description;
};

// Readable test names and failure texts instead of the struct's bytes.
void PrintTo(const FailureCase& c, std::ostream* out) {
  *out << testing::PrintToString(c.name);
}

class ParameterHelpersStringFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(ParameterHelpersStringFailure, ReportsWithTheNameAsWritten) {
  VISParameterMap parameters{{"empty", ""}};
  std::string value = "unchanged";
  VISError error;
  EXPECT_FALSE(
      VISParameterHelpers::getStringParameter(parameters, GetParam().name, &value, &error));
  EXPECT_EQ(value, "unchanged");
  EXPECT_EQ(error, VISError::make(VISError::kAgentDomain, GetParam().code, GetParam().description));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParameterHelpersStringFailure,
    testing::Values(FailureCase{"", 1004, "The key is empty"},
                    FailureCase{"UserId", 1000, "The key: UserId has a nil value"},
                    FailureCase{"Empty", 1004, "The key: Empty has an empty value"}),
    vistest::VISPrintedParamName());

struct NumberCase {
  std::string text;
  bool allowEncoding;
  std::optional<VISNumber> expected;  // none: fails
  long code;
  std::string description;
};

void PrintTo(const NumberCase& c, std::ostream* out) {
  *out << testing::PrintToString(c.text) << (c.allowEncoding ? " scrambled allowed" : " plain");
}

class ParameterHelpersNumber : public testing::TestWithParam<NumberCase> {};

TEST_P(ParameterHelpersNumber, ReadsPlainOrScrambledNumbers) {
  const NumberCase& c = GetParam();
  VISParameterMap parameters{{"userid", c.text}};
  VISNumber number(-1);
  VISError error = VISError::make("stale", 1, "stale");
  bool ok = VISParameterHelpers::getNumberParameter(parameters, "UserID", &number, c.allowEncoding,
                                                    &error);
  ASSERT_EQ(ok, c.expected.has_value()) << c.text;
  if (ok) {
    EXPECT_EQ(number, *c.expected) << c.text;
    EXPECT_TRUE(error.empty()) << "the error out-parameter is cleared on success";
  } else {
    EXPECT_EQ(error, VISError::make(VISError::kAgentDomain, c.code, c.description)) << c.text;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParameterHelpersNumber,
    testing::Values(
        NumberCase{"12", false, VISNumber(12), 0, ""},
        NumberCase{"-3", false, VISNumber(-3), 0, ""},
        NumberCase{"2.5", false, VISNumber(2.5), 0, ""},
        NumberCase{"12a", false, std::nullopt, 1003, "The key: UserID is not a number"},
        NumberCase{" 4", false, std::nullopt, 1003, "The key: UserID is not a number"},
        NumberCase{"12", true, VISNumber(12), 0, ""},
        NumberCase{scrambled("4711"), true, VISNumber(4711), 0, ""},
        NumberCase{scrambled("-17"), true, VISNumber(-17), 0, ""},
        NumberCase{scrambled("4711"), false, std::nullopt, 1003, "The key: UserID is not a number"},
        NumberCase{"xyz", true, std::nullopt, 1002, "Not a valid Automation Manager number: xyz"},
        NumberCase{"", true, std::nullopt, 1004, "The key: UserID has an empty value"}),
    vistest::VISPrintedParamName());

TEST(ParameterHelpers, NamedFormsChooseTheEncoding) {
  VISParameterMap parameters{{"domainid", scrambled("42")}, {"port", "8080"}};
  VISNumber number;
  EXPECT_TRUE(
      VISParameterHelpers::getAutomationManagerNumberParameter(parameters, "DomainId", &number));
  EXPECT_EQ(number, VISNumber(42));
  EXPECT_FALSE(VISParameterHelpers::getNumberParameter(parameters, "DomainId", &number));
  EXPECT_TRUE(VISParameterHelpers::getNumberParameter(parameters, "PORT", &number));
  EXPECT_EQ(number, VISNumber(8080));
}

TEST(AutomationManagerNumberCodec, ReversesAndRaisesEveryCharacter) {
  std::string text;
  ASSERT_TRUE(Codec::encode("123", &text));
  std::string expected;
  for (char c : std::string("321"))
    expected += static_cast<char>(c + Codec::kAutomationManagerEncodeOffset);
  EXPECT_EQ(text, expected);
  ASSERT_TRUE(Codec::encode(VISNumber(123), &text));
  EXPECT_EQ(text, expected);
}

TEST(AutomationManagerNumberCodec, RoundTripsNumbers) {
  for (long value : {0L, 7L, 42L, 4711L, 1234567890123L, -5L}) {
    std::string text;
    ASSERT_TRUE(Codec::encode(VISNumber(static_cast<int64_t>(value)), &text));
    VISNumber back;
    ASSERT_TRUE(Codec::decode(text, &back)) << value;
    EXPECT_EQ(back, VISNumber(static_cast<int64_t>(value)));
  }
}

TEST(AutomationManagerNumberCodec, WorksOnCodePointsOfUTF8Text) {
  std::string text;
  ASSERT_TRUE(Codec::encode("é", &text));
  std::string plain;
  ASSERT_TRUE(Codec::decodeText(text, &plain));
  EXPECT_EQ(plain, "é");
  EXPECT_EQ(text.size(), 2u) << "U+00E9 raised stays a two-byte character";
}

TEST(AutomationManagerNumberCodec, Failures) {
  struct Case {
    std::string text;
    long code;
    std::string description;
  };
  for (const Case& c :
       {Case{"", 1000, "value must be set"},
        Case{"abc", 1002, "Not a valid Automation Manager number: abc"},
        // Lowering a blank by the offset leaves the range of characters.
        Case{" ", 1002, "Not a valid Automation Manager number:  "},
        Case{std::string("\xff"), 1002, "Not a valid Automation Manager number: \xff"}}) {
    VISNumber number(99);
    VISError error;
    EXPECT_FALSE(Codec::decode(c.text, &number, &error)) << c.text;
    EXPECT_EQ(number, VISNumber(0)) << "cleared first";
    EXPECT_EQ(error, VISError::make(VISError::kAgentDomain, c.code, c.description));
  }
  VISError error;
  EXPECT_FALSE(Codec::encode(std::string(), nullptr, &error));
  EXPECT_EQ(error, VISError::make(VISError::kAgentDomain, 1000, "value must be set"));
}

}  // namespace
