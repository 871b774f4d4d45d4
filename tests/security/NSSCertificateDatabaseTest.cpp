#include <gtest/gtest.h>

#include "security/VISNSSCertificateDatabase.h"

namespace {

struct ListingCase {
  std::string name;
  std::string listing;
  std::vector<std::string> nicknames;
};

class NicknameListingTest : public ::testing::TestWithParam<ListingCase> {};

TEST_P(NicknameListingTest, ReadsTheNicknamesOfTheListCall) {
  EXPECT_EQ(VISNSSCertificateDatabase::parseNicknames(GetParam().listing), GetParam().nicknames);
}

const std::string kHeader =
    "\nCertificate Nickname                                         Trust Attributes\n"
    "                                                             SSL,S/MIME,JAR/XPI\n\n";

INSTANTIATE_TEST_SUITE_P(
    Listings, NicknameListingTest,
    ::testing::Values(
        ListingCase{"EmptyDatabase", kHeader, {}},
        ListingCase{
            "UntrustedEntryWithTrailingBlanks",
            kHeader + "myca                                                         ,,   \n",
            {"myca"}},
        ListingCase{"NicknamesWithBlanksAndEveryKindOfTrust",
                    kHeader +
                        "Test Orvia CA                                                C,,  \n"
                        "localhost                                                    Pu,u,u\n"
                        "ODA_6FD45BAFF41CFD91FF8D1A59FD892C6F9F99542A                 CT,C,c\n"
                        "Builtin Object Token:GlobalSign Root CA                      C,C,C\n",
                    {"Test Orvia CA", "localhost", "ODA_6FD45BAFF41CFD91FF8D1A59FD892C6F9F99542A",
                     "Builtin Object Token:GlobalSign Root CA"}},
        ListingCase{"ANicknameLongerThanItsColumn",
                    kHeader + "A very long nickname that runs right into the trust column C,,\n",
                    {"A very long nickname that runs right into the trust column"}},
        ListingCase{"NoListingAtAll", "certutil: function failed: SEC_ERROR_BAD_DATABASE\n", {}}),
    [](const ::testing::TestParamInfo<ListingCase>& info) { return info.param.name; });

}  // namespace
