/*
 * Runs the authority and the identity installer against an actual NSS database and reads the
 * database back afterwards. Each outcome shows in up to three places that the tests compare: the
 * store's entries, written as "nickname|trust", the lines printed through the wrapper's callback,
 * and the log. Both installers work on the fixture's wrapper, which a test replaces to point at
 * tools that do not exist. The fresh HOME has no database at first, so a test that needs a certain
 * state of the store sets it up before it installs.
 */
#include <gtest/gtest.h>

#include "SecurityTestSupport.h"
#include "security/VISKeychainCertificateInstaller.h"
#include "security/VISKeychainIdentityInstaller.h"
#include "security/VISSecuritySystemWrapper.h"

using namespace vistest;

namespace {

// The installers against the shared NSS database of a fresh HOME, with real certutil and
// pk12util; CertManager's printed lines are kept.
class KeychainInstallerTest : public ::testing::Test {
 protected:
  KeychainInstallerTest() : certificates(makeTestCertificates(folder.path())) {}

  // The callback writes into the fixture's printed list through this, so a wrapper must not be
  // used after the fixture is gone.
  std::shared_ptr<VISSecuritySystemWrapper> makeWrapper(VISNSSTools tools = {}) {
    return std::make_shared<VISSecuritySystemWrapper>(
        std::make_shared<VISSystemWrapper>(), tools,
        [this](const std::string& line) { printed.push_back(line); });
  }
  // Makes a new installer for each call from whatever wrapper the member holds at that moment. A
  // repeated install therefore has to find the earlier certificate through the wrapper, not in the
  // installer.
  bool installAuthority(const fs::path& file) {
    return VISKeychainCertificateInstaller(wrapper, log).install(file);
  }
  bool installIdentity(const fs::path& file, VISIdentityRef* identity) {
    return VISKeychainIdentityInstaller(wrapper, log).installServerCertificate(file, identity);
  }
  std::vector<std::string> entries() { return storeEntries(home.sharedDatabase()); }
  // The name the agent gives its own entry, derived from the certificate's thumbprint; a user's
  // import of the same certificate can have another.
  std::string authorityNickname() { return "ODA_" + certificates.caThumbprint(); }

  TemporaryHome home;
  vistest::VISTemporaryFolder folder{"vis-certificates"};
  TestCertificates certificates;
  std::shared_ptr<vistest::VISRecordingLog> log = std::make_shared<vistest::VISRecordingLog>();
  std::vector<std::string> printed;
  // Declared after printed, so it is destroyed first and its callback does not outlive the list.
  std::shared_ptr<VISSecuritySystemWrapper> wrapper = makeWrapper();
};

TEST_F(KeychainInstallerTest, TheAuthorityIsAddedToANewSharedDatabaseAndTrustedForServers) {
  // Makes sure that the database found below was created by the install itself.
  ASSERT_FALSE(fs::exists(home.path() / ".pki/nssdb"));
  EXPECT_TRUE(installAuthority(certificates.caDER));
  EXPECT_TRUE(fs::exists(home.path() / ".pki/nssdb/cert9.db"));
  // Masking with all leaves the permission bits of user, group and others; owner_all means 0700,
  // so nobody else can enter the folder.
  EXPECT_EQ(fs::status(home.path() / ".pki/nssdb").permissions() & fs::perms::all,
            fs::perms::owner_all);
  // The three trust fields stand for TLS, mail and code signing. "C,," trusts the authority to
  // issue server certificates and for nothing else.
  EXPECT_EQ(entries(), std::vector<std::string>{authorityNickname() + "|C,,"});
  EXPECT_EQ(printed,
            (std::vector<std::string>{"CA Certificate successfully added to keychain.",
                                      "CA Certificate trust settings applied successfully. ✅"}));
  EXPECT_TRUE(log->has("The CA certificate has been added.", 2));
  EXPECT_EQ(log->lines().back().identifier, "Certificate Authority");
}

TEST_F(KeychainInstallerTest, TheSameAuthorityTwiceMakesNoSecondEntry) {
  ASSERT_TRUE(installAuthority(certificates.caDER));
  // Leaves only the second run's lines for the comparison.
  printed.clear();
  EXPECT_TRUE(installAuthority(certificates.caDER));
  EXPECT_EQ(printed, std::vector<std::string>{
                         "CA Certificate already exists in the keychain. No action needed. ✅"});
  EXPECT_EQ(entries(), std::vector<std::string>{authorityNickname() + "|C,,"});
}

// The stored entry has another nickname than the agent would give, so it has to be recognised by
// the certificate itself. The install reports success, yet neither adds a second entry nor raises
// the trust the user left at ",,".
TEST_F(KeychainInstallerTest, AnAuthorityTheUserStoredUntrustedStaysUntrusted) {
  createDatabase(home.sharedDatabase());
  run("certutil", {"-A", "-d", home.sharedDatabase(), "-n", "my own name", "-t", ",,", "-i",
                   certificates.caDER.string()});
  EXPECT_TRUE(installAuthority(certificates.caDER));
  EXPECT_EQ(entries(), std::vector<std::string>{"my own name|,,"});
}

// The same authority as in the other tests, only in text form: the installer takes DER alone and
// stores nothing.
TEST_F(KeychainInstallerTest, APEMAuthorityIsRefusedWithItsReason) {
  EXPECT_FALSE(installAuthority(certificates.caPEM));
  EXPECT_EQ(printed, std::vector<std::string>{"Error: Unable to create CA certificate from data."});
  auto line = log->find("Cannot import the CA certificate: ");
  ASSERT_TRUE(line);
  EXPECT_NE(line->message.find("no DER certificate"), std::string::npos) << line->message;
  EXPECT_TRUE(entries().empty());
}

TEST_F(KeychainInstallerTest, WithoutTheNSSToolsTheStoreCannotBeReached) {
  wrapper = makeWrapper(VISNSSTools{"/nonexistent/certutil", "/nonexistent/pk12util"});
  EXPECT_FALSE(installAuthority(certificates.caDER));
  auto line = log->find("Cannot import the CA certificate: Unable to access the default keychain.");
  ASSERT_TRUE(line) << log->messages();
  EXPECT_NE(line->message.find("certutil was not found at /nonexistent/certutil: install the "
                               "package libnss3-tools, which provides it"),
            std::string::npos)
      << line->message;
}

// certutil is present here, so the store can be reached and the failure has to name the other
// tool.
TEST_F(KeychainInstallerTest, WithoutPk12utilTheIdentityIsRefusedNamingItsPackage) {
  wrapper = makeWrapper(VISNSSTools{"certutil", "/nonexistent/pk12util"});
  VISIdentityRef identity;
  EXPECT_FALSE(installIdentity(certificates.localhostPFX, &identity));
  auto line = log->find("Cannot import the server certificate: ");
  ASSERT_TRUE(line) << log->messages();
  EXPECT_NE(line->message.find("pk12util was not found at /nonexistent/pk12util: install the "
                               "package libnss3-tools, which provides it"),
            std::string::npos)
      << line->message;
}

// A server certificate trusted as a root would let its holder pass for any server.
TEST_F(KeychainInstallerTest, ACertificateThatIsNoAuthorityIsRefusedWithTheReason) {
  const fs::path serverDER = folder.path() / "localhost.der";
  // Converted to DER so that the refusal comes from the authority check and not from the format
  // check that stops a PEM file.
  toDER(certificates.localhostPEM, serverDER);
  EXPECT_FALSE(installAuthority(serverDER));
  EXPECT_EQ(printed,
            std::vector<std::string>{"Error: The certificate is not a certificate authority: its "
                                     "basicConstraints say CA:FALSE."});
  EXPECT_TRUE(
      log->has("Cannot import the CA certificate: The certificate manager failed to "
               "import and trust the CA certificate: The certificate is not a certificate "
               "authority: its basicConstraints say CA:FALSE",
               2))
      << log->messages();
  EXPECT_TRUE(entries().empty());
}

// Nothing asks for the password; the log says why the authority is not trusted.
TEST_F(KeychainInstallerTest, AStoreWithAPasswordRefusesTheAuthorityWithTheReason) {
  const fs::path password = folder.path() / "password";
  writeFile(password, "secret\n");
  // certutil creates the database files but needs the folder to be there already. The -f option
  // supplies the new password from a file, so it does not ask for one.
  fs::create_directories(home.path() / ".pki/nssdb");
  run("certutil", {"-N", "-d", home.sharedDatabase(), "-f", password.string()});
  EXPECT_FALSE(installAuthority(certificates.caDER));
  auto line = log->find("Cannot import the CA certificate: ");
  ASSERT_TRUE(line) << log->messages();
  EXPECT_NE(line->message.find("is protected by a password"), std::string::npos) << line->message;
}

TEST_F(KeychainInstallerTest, TheIdentityIsImportedAndHandedOutFromTheBundle) {
  VISIdentityRef identity;
  EXPECT_TRUE(installIdentity(certificates.localhostPFX, &identity));
  ASSERT_TRUE(identity);
  EXPECT_EQ(identity->certificatePEM, readFile(certificates.localhostPEM));
  // Looks for the words common to PEM key headers, so both "BEGIN PRIVATE KEY" and "BEGIN RSA
  // PRIVATE KEY" would pass.
  EXPECT_NE(identity->privateKeyPEM.find("PRIVATE KEY"), std::string::npos);
  EXPECT_EQ(printed, (std::vector<std::string>{
                         "Insert Identity Certificate", "Identity import successful.",
                         "Successfully extracted certificate from identity.",
                         "Identity certificate trust settings applied successfully. ✅"}));
  EXPECT_TRUE(log->has("The server certificate has been added.", 2));
  // "u" marks a certificate whose private key is in the store as well, and "P" in the first field
  // makes it a trusted peer for TLS.
  EXPECT_EQ(entries(), std::vector<std::string>{"localhost|Pu,u,u"});
}

// An existing entry is no failure: the second call must still fill in the identity, since the
// caller needs certificate and key whatever the store held before.
TEST_F(KeychainInstallerTest, AnIdentityAlreadyInTheStoreIsStillHandedOut) {
  VISIdentityRef first, second;
  ASSERT_TRUE(installIdentity(certificates.localhostPFX, &first));
  std::vector<std::string> before = entries();
  printed.clear();
  EXPECT_TRUE(installIdentity(certificates.localhostPFX, &second));
  ASSERT_TRUE(second);
  EXPECT_EQ(second->certificatePEM, first->certificatePEM);
  EXPECT_EQ(printed, (std::vector<std::string>{"Insert Identity Certificate",
                                               "Identity already exists in the keychain."}));
  EXPECT_EQ(entries(), before);
}

TEST_F(KeychainInstallerTest, ABundleWithAPasswordIsRefusedWithItsReason) {
  VISIdentityRef identity;
  EXPECT_FALSE(installIdentity(certificates.passwordPFX, &identity));
  EXPECT_FALSE(identity);
  // Stops the test before the entries at 1 and 2 are read from a shorter list.
  ASSERT_EQ(printed.size(), 3u);
  EXPECT_EQ(printed[1], "Retrying import with a potentially different passphrase format...");
  // rfind with position 0 tests for a prefix, so whatever follows the reason may vary.
  EXPECT_EQ(printed[2].rfind("Error importing identity: the bundle is protected by a password", 0),
            0u)
      << printed[2];
  auto line = log->find("Cannot import the server certificate: ");
  ASSERT_TRUE(line);
  EXPECT_NE(line->message.find("protected by a password"), std::string::npos) << line->message;
  EXPECT_EQ(line->identifier, "Server Certificate");
  EXPECT_TRUE(entries().empty());
}

// The file does not exist, so the failure is reported as one of reading, before any question of
// password or format.
TEST_F(KeychainInstallerTest, AMissingBundleFileIsReported) {
  VISIdentityRef identity;
  EXPECT_FALSE(installIdentity(folder.path() / "missing.pfx", &identity));
  EXPECT_TRUE(log->has(
      "Cannot import the server certificate: Unable to read the certificate data file.", 2));
}

}  // namespace
