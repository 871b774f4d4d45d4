#include <gtest/gtest.h>

#include "SecurityTestSupport.h"
#include "security/VISSecuritySystemWrapper.h"

using namespace vistest;

namespace {

// One set of certificates for the whole suite; nothing here changes them.
class SecuritySystemWrapperTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new vistest::VISTemporaryFolder("vis-certificates");
    certificates_ = new TestCertificates(makeTestCertificates(folder_->path()));
  }
  static void TearDownTestSuite() {
    delete certificates_;
    delete folder_;
  }
  const TestCertificates& certificates() const { return *certificates_; }
  VISCertificateRef load(const fs::path& file) { return wrapper.loadCertificate(file); }
  VISCertificateRef loadPEM(const fs::path& file) {
    return VISCertificate::fromPEM(readFile(file));
  }

  VISSecuritySystemWrapper wrapper{std::make_shared<VISSystemWrapper>(), VISNSSTools{},
                                   [](const std::string&) {}};

 private:
  static inline vistest::VISTemporaryFolder* folder_ = nullptr;
  static inline TestCertificates* certificates_ = nullptr;
};

TEST_F(SecuritySystemWrapperTest, CommonNameOrUnknown) {
  EXPECT_EQ(wrapper.getCertificateCommonName(load(certificates().caDER)), "Test Orvia CA");
  EXPECT_EQ(wrapper.getCertificateCommonName(load(certificates().noCommonNameDER)), "Unknown");
  EXPECT_EQ(wrapper.getCertificateCommonName(nullptr), "Unknown");
}

TEST_F(SecuritySystemWrapperTest, ThumbprintWithAndWithoutDelimitersHasTheSameDigits) {
  VISCertificateRef ca = load(certificates().caDER);
  std::optional<std::string> plain = wrapper.getCertificateThumbprint(ca, false);
  std::optional<std::string> delimited = wrapper.getCertificateThumbprint(ca, true);
  ASSERT_TRUE(plain && delimited);
  EXPECT_EQ(plain->size(), 40u);
  EXPECT_EQ(delimited->size(), 59u);
  EXPECT_EQ(*plain, certificates().caThumbprint());
  std::string withoutBlanks = *delimited;
  withoutBlanks.erase(std::remove(withoutBlanks.begin(), withoutBlanks.end(), ' '),
                      withoutBlanks.end());
  EXPECT_EQ(withoutBlanks, *plain);
  EXPECT_EQ(delimited->substr(0, 3), plain->substr(0, 2) + " ");
  EXPECT_FALSE(wrapper.getCertificateThumbprint(nullptr, true));
}

TEST_F(SecuritySystemWrapperTest, LoadsOnlyDERCertificates) {
  EXPECT_TRUE(load(certificates().caDER));
  EXPECT_FALSE(load(certificates().caPEM)) << "PEM text is not accepted";
  EXPECT_FALSE(load(certificates().localhostPFX));
  EXPECT_FALSE(load(certificates().folder / "missing.cer"));
  EXPECT_FALSE(wrapper.loadCertificate(std::nullopt));
}

TEST_F(SecuritySystemWrapperTest, ValidityDatesAndIssuer) {
  VISCertificateRef localhost = loadPEM(certificates().localhostPEM);
  using Field = VISSecuritySystemWrappers::Field;
  auto notBefore = wrapper.getCertificateDate(localhost, Field::ValidityNotBefore);
  auto notAfter = wrapper.getCertificateDate(localhost, Field::ValidityNotAfter);
  ASSERT_TRUE(notBefore && notAfter);
  auto now = std::chrono::system_clock::now();
  EXPECT_LE(*notBefore, now);
  EXPECT_GT(*notBefore, now - std::chrono::hours(1));
  EXPECT_EQ(std::chrono::duration_cast<std::chrono::hours>(*notAfter - *notBefore).count(), 48);
  EXPECT_FALSE(wrapper.getCertificateDate(nullptr, Field::ValidityNotAfter));
  EXPECT_EQ(wrapper.getCertificateString(localhost, Field::IssuerName), "Test Orvia CA");
  EXPECT_EQ(wrapper.getCertificateString(nullptr, Field::IssuerName), "(Unknown)");
}

struct TrustCase {
  std::string name;
  std::string anchor;  // "ca", "other", "itself"
  std::optional<std::string> hostName;
  bool trusted;
};

class TrustEvaluationTest : public SecuritySystemWrapperTest,
                            public ::testing::WithParamInterface<TrustCase> {};

TEST_P(TrustEvaluationTest, VerifiesAgainstTheOnlyAnchor) {
  const TrustCase& c = GetParam();
  VISCertificateRef localhost = loadPEM(certificates().localhostPEM);
  VISCertificateRef anchor = c.anchor == "ca"      ? load(certificates().caDER)
                             : c.anchor == "other" ? load(certificates().otherCADER)
                                                   : localhost;
  EXPECT_EQ(wrapper.isCertificateTrusted(localhost, anchor, VISTrustPolicy::sslServer(c.hostName)),
            c.trusted);
}

INSTANTIATE_TEST_SUITE_P(
    Anchors, TrustEvaluationTest,
    ::testing::Values(TrustCase{"SignedByTheAnchor", "ca", std::nullopt, true},
                      TrustCase{"ForLocalhost", "ca", "localhost", true},
                      TrustCase{"ForAnotherHost", "ca", "orvia.example", false},
                      TrustCase{"AnotherAuthority", "other", std::nullopt, false},
                      TrustCase{"ItselfAsAnchor", "itself", std::nullopt, true}),
    [](const ::testing::TestParamInfo<TrustCase>& info) { return info.param.name; });

TEST_F(SecuritySystemWrapperTest, ImportIdentityWithoutPathTouchesNoStore) {
  TemporaryHome home;
  VISIdentityRef identity;
  VISError error;
  EXPECT_FALSE(wrapper.importIdentity(std::nullopt, &identity, &error));
  EXPECT_EQ(error.code, 1011);
  EXPECT_EQ(error.description, "The certificate data path is nil.");
  EXPECT_FALSE(identity);
  EXPECT_FALSE(fs::exists(home.path() / ".pki"));
}

TEST_F(SecuritySystemWrapperTest, CopyIdentityFailsWithoutIdentity) {
  VISCertificateRef certificate;
  VISError error;
  EXPECT_FALSE(wrapper.copyIdentity(nullptr, &certificate, &error));
  EXPECT_EQ(error.code, 1011);
  EXPECT_EQ(error.description.rfind("Cannot get the certificate from the identity: ", 0), 0u);
}

}  // namespace
