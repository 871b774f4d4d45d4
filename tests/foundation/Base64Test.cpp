#include <gtest/gtest.h>

#include "foundation/VISBase64.h"
#include "support/VISPrintedParamName.h"

namespace {

struct DecodeCase {
  std::string text;
  bool ok;
  std::string expected;   // the text on success
  std::string errorText;  // the description on failure
};

// Readable test names and failure texts instead of the struct's bytes.
void PrintTo(const DecodeCase& c, std::ostream* out) {
  *out << testing::PrintToString(c.text);
}

class Base64Decode : public testing::TestWithParam<DecodeCase> {};

TEST_P(Base64Decode, PadsAndDecodes) {
  const DecodeCase& c = GetParam();
  std::string decoded = "stale";
  VISError error;
  EXPECT_EQ(VISBase64::decode(c.text, VISBase64::kUTF8Encoding, &decoded, &error), c.ok);
  if (c.ok) {
    EXPECT_EQ(decoded, c.expected);
    EXPECT_TRUE(error.empty());
  } else {
    EXPECT_EQ(decoded, "") << "the out-parameter is cleared first";
    EXPECT_EQ(error, VISError::make(VISError::kAgentDomain, 1008, c.errorText));
  }
}

const char* kBad = "The Base64 value could not be decoded: ";

INSTANTIATE_TEST_SUITE_P(
    Cases, Base64Decode,
    testing::Values(DecodeCase{"YWJj", true, "abc", ""}, DecodeCase{"YWI", true, "ab", ""},
                    DecodeCase{"YWI=", true, "ab", ""}, DecodeCase{"YQ", true, "a", ""},
                    DecodeCase{"YQ==", true, "a", ""}, DecodeCase{"", true, "", ""},
                    DecodeCase{"w6k=", true, "é", ""},
                    DecodeCase{"Y", false, "", std::string(kBad) + "Y"},
                    DecodeCase{"YWJjZ", false, "", std::string(kBad) + "YWJjZ"},
                    // Only the standard alphabet: no blanks, line breaks or URL-safe letters.
                    DecodeCase{"YW Jj", false, "", std::string(kBad) + "YW Jj"},
                    DecodeCase{"YW\nJ", false, "", std::string(kBad) + "YW\nJ"},
                    DecodeCase{"-_-_", false, "", std::string(kBad) + "-_-_"},
                    DecodeCase{"YQ=a", false, "", std::string(kBad) + "YQ=a"},
                    DecodeCase{"YQ==YWJj", false, "", std::string(kBad) + "YQ==YWJj"},
                    DecodeCase{
                        "/w==", false, "",
                        "The decoded Base64 value did not represent a valid string for encoding 4: "
                        "/w=="}),
    vistest::VISPrintedParamName());

TEST(Base64, MarkedTextIsDecodedAndOtherTextPassesThrough) {
  std::string decoded;
  EXPECT_TRUE(
      VISBase64::decodeIfBase64Prefix("B64ENCODED_YWJj", VISBase64::kUTF8Encoding, &decoded));
  EXPECT_EQ(decoded, "abc");
  EXPECT_TRUE(VISBase64::decodeIfBase64Prefix("report.docx", VISBase64::kUTF8Encoding, &decoded));
  EXPECT_EQ(decoded, "report.docx");
  VISError error;
  EXPECT_FALSE(
      VISBase64::decodeIfBase64Prefix("B64ENCODED_Y", VISBase64::kUTF8Encoding, &decoded, &error));
  EXPECT_EQ(error.code, 1008);
}

TEST(Base64, EncodeRoundTripsEveryPaddingLength) {
  for (std::string bytes : {std::string(""), std::string("a"), std::string("ab"),
                            std::string("abc"), std::string("\0\xff\x10\x80", 4)}) {
    std::string text = VISBase64::encode(bytes);
    EXPECT_EQ(text.size() % 4, 0u);
    VISData back;
    ASSERT_TRUE(VISBase64::decodeBytes(text, &back)) << text;
    EXPECT_EQ(back, bytes);
  }
  EXPECT_EQ(VISBase64::encode("abc"), "YWJj");
  EXPECT_EQ(VISBase64::encode("ab"), "YWI=");
  EXPECT_EQ(VISBase64::encode("a"), "YQ==");
}

TEST(Base64, OtherEncodings) {
  std::string decoded;
  VISError error;
  EXPECT_TRUE(VISBase64::decode("YWJj", VISBase64::kASCIIEncoding, &decoded));
  EXPECT_FALSE(VISBase64::decode("w6k=", VISBase64::kASCIIEncoding, &decoded, &error));
  EXPECT_EQ(error.description,
            "The decoded Base64 value did not represent a valid string for encoding 1: w6k=");
  EXPECT_FALSE(VISBase64::decode("YWJj", 99, &decoded, &error));
  EXPECT_EQ(error.code, 1008);
  // UTF-16LE comes back as UTF-8; an odd number of bytes is no such text.
  EXPECT_TRUE(VISBase64::decode(VISBase64::encode(std::string("\xFC\0a\0", 4)),
                                VISBase64::kUTF16LittleEndianEncoding, &decoded));
  EXPECT_EQ(decoded,
            "\xC3\xBC"
            "a");
  EXPECT_FALSE(VISBase64::decode("YWJj", VISBase64::kUTF16LittleEndianEncoding, &decoded, &error));
  EXPECT_EQ(error.description,
            "The decoded Base64 value did not represent a valid string for encoding 2483028224: "
            "YWJj");
}

TEST(Base64, RestorePadding) {
  for (auto [text, padded] : std::vector<std::pair<std::string, std::string>>{{"", ""},
                                                                              {"Y", "Y"},
                                                                              {"YQ", "YQ=="},
                                                                              {"YWI", "YWI="},
                                                                              {"YWJj", "YWJj"},
                                                                              {"YWJjZ", "YWJjZ"}}) {
    EXPECT_EQ(VISBase64::restorePadding(text), padded) << text;
  }
}

}  // namespace
