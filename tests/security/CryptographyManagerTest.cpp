/*
 * Takes VISCryptographyManager through the certificate steps of a login: download, install, then
 * the questions whether an identity is held and whether the session is secure. The fixture copies
 * files into the resources folder of a fake server process, and each manager from makeManager
 * fetches them into a folder of its own below a temporary Downloads folder. A manager gets either
 * its own installers on the NSS wrapper or fakes with results fixed in advance, which makes every
 * mix of failures possible. downloadCertificates has to run before installCertificates, because
 * the installers read the downloaded files. Log and notifier are shared with the manager and show
 * what was reported.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "SecurityTestSupport.h"
#include "foundation/VISFileIOWrapper.h"
#include "security/VISCertificateInstallers.h"
#include "security/VISCryptographyManager.h"
#include "security/VISIdentityInstallers.h"
#include "security/VISSecuritySystemWrapper.h"
#include "server/FakeOrviaServerProcess.h"
#include "server/VISAutomationManagerCommunication.h"
#include "server/VISHTTPOrviaServer.h"

using namespace vistest;

namespace {

// Takes the place of the keychain or the Mozilla installer. It records each path and returns a
// result fixed at construction, so a test can tell an installer that failed from one that was not
// called.
class FakeAuthorityInstaller : public VISCertificateInstallers {
 public:
  explicit FakeAuthorityInstaller(bool result) : result_(result) {}
  bool install(const VISPath& file) override {
    installed.push_back(file);
    return result_;
  }
  std::vector<VISPath> installed;

 private:
  bool result_;
};

// Like the authority fake, but it also has to hand out an identity when it succeeds, because the
// manager keeps what it gets here.
class FakeIdentityInstaller : public VISIdentityInstallers {
 public:
  explicit FakeIdentityInstaller(bool result) : result_(result) {}
  bool installServerCertificate(const std::optional<VISPath>& file,
                                VISIdentityRef* identity) override {
    // The optional is stored as it came; a test that follows files[0] relies on the manager having
    // passed a path.
    files.push_back(file);
    // Written on success only: after a failure the caller's reference is what it was before the
    // call.
    if (result_) *identity = VISServerIdentity::makeShared({"CERT", "KEY", {}});
    return result_;
  }
  std::vector<std::optional<VISPath>> files;

 private:
  bool result_;
};

// A cryptography manager of a session on the fake Orvia server, which offers the files put
// below its resources folder.
class CryptographyManagerTest : public ::testing::Test {
 protected:
  // folder is declared before certificates, so it exists when the certificates are made in it.
  // They go into "made", apart from the "Downloads" folder that the application uses. The body
  // runs once the server member is built, so its URL can be asked for.
  CryptographyManagerTest() : certificates(makeTestCertificates(folder.path() / "made")) {
    identity->url = server.servletURL();
  }

  // The name the server offers is independent of the source file's name. copy_file throws when the
  // target exists, so a name can be offered once per test.
  void offer(const std::string& name, const fs::path& file) {
    fs::create_directories(installers());
    fs::copy_file(file, installers() / name);
  }
  fs::path installers() const { return root.path() / "resources/Resources/ODAInstallers"; }

  // Without installers the context gets a security system and the manager makes its own installers
  // from it; with them the security system stays unset. Communications and system are new on each
  // call, while log, notifier, application and identity are shared by all managers of a test.
  std::shared_ptr<VISCryptographyManager> makeManager(
      std::optional<VISCryptographyManager::Installers> installers = std::nullopt) {
    auto communications = std::make_shared<VISAutomationManagerCommunication>(
        identity, std::make_shared<VISHTTPOrviaServer>());
    auto system = std::make_shared<VISSystemWrapper>();
    VISSecurityContext context{.orviaCommunications = communications,
                               .application = application,
                               .fileIO = fileIO,
                               .system = system,
                               .log = log,
                               .notifier = notifier,
                               .localizer = std::make_shared<DefaultLocalizer>(),
                               .identifier = identity};
    if (!installers) {
      // The empty callback drops the lines the wrapper prints.
      context.securitySystem = std::make_shared<VISSecuritySystemWrapper>(
          system, VISNSSTools{}, [](const std::string&) {});
      return std::make_shared<VISCryptographyManager>(context);
    }
    return std::make_shared<VISCryptographyManager>(context, *installers);
  }
  // Counts a notification only when both its text and its error type fit. at() throws for an
  // unknown key, so a renamed phrase fails the test instead of giving a count of zero.
  size_t invalidCertificateNotifications() const {
    std::string text =
        VISOrviaLocalization::defaultPhrases().at("ODA_SECURITY_CRYPTOGRAPHY_INVALID_CERTIFICATE");
    auto shown = notifier->shown();
    return std::count_if(shown.begin(), shown.end(), [&](const Shown& s) {
      return s.text == text && s.type == VISNotificationTypeError;
    });
  }

  // Members are built in this order and destroyed in reverse: folder comes before certificates and
  // root before server, so the server object goes before the folder it serves.
  TemporaryHome home;
  vistest::VISTemporaryFolder folder{"vis-crypto"};
  vistest::VISTemporaryFolder root{"vis-crypto-server"};
  TestCertificates certificates;
  FakeOrviaServerProcess server{root.path()};
  std::shared_ptr<FakeIdentity> identity = std::make_shared<FakeIdentity>();
  std::shared_ptr<DownloadingApplication> application =
      std::make_shared<DownloadingApplication>(folder.path() / "Downloads");
  std::shared_ptr<VISFileIOWrapper> fileIO = std::make_shared<VISFileIOWrapper>();
  std::shared_ptr<vistest::VISRecordingLog> log = std::make_shared<vistest::VISRecordingLog>();
  std::shared_ptr<RecordingNotifier> notifier = std::make_shared<RecordingNotifier>();
};

// The whole path with the manager's own installers: nothing is held before the install, and
// afterwards the authority and localhost are both in the shared database.
TEST_F(CryptographyManagerTest, TheOfferedIdentityIsInstalledAndHeldUntilReleased) {
  offer("ca.cer", certificates.caDER);
  offer("localhost.pfx", certificates.localhostPFX);
  auto manager = makeManager();
  EXPECT_FALSE(manager->getServerCertificates());
  VISError error;
  ASSERT_TRUE(manager->downloadCertificates(&error)) << error.description;
  ASSERT_TRUE(manager->installCertificates()) << log->messages();
  EXPECT_TRUE(manager->isSecure());
  std::optional<VISServerIdentity> served = manager->getServerCertificates();
  ASSERT_TRUE(served);
  EXPECT_EQ(served->certificatePEM, readFile(certificates.localhostPEM));
  EXPECT_TRUE(served->chainPEM.empty());
  EXPECT_EQ(storeEntries(home.sharedDatabase()).size(), 2u) << "the authority and localhost";
  EXPECT_TRUE(notifier->shown().empty());

  // The second call shows that releasing twice is allowed. The release drops the identity but
  // leaves isSecure true, so the two answers are independent.
  manager->releaseIdentity();
  manager->releaseIdentity();
  EXPECT_FALSE(manager->getServerCertificates());
  EXPECT_TRUE(manager->isSecure()) << "a later start must fail, not fall back to plain HTTP";
}

// Both managers share one application and so one Downloads folder. The file lies two levels below
// it, as Downloads/(folder of this download)/localhost.pfx, hence the double parent_path.
TEST_F(CryptographyManagerTest, EachDownloadUsesANewFolder) {
  offer("localhost.pfx", certificates.localhostPFX);
  auto first = makeManager(), second = makeManager();
  ASSERT_TRUE(first->downloadCertificates());
  ASSERT_TRUE(second->downloadCertificates());
  ASSERT_TRUE(first->localhostCertificatePath() && second->localhostCertificatePath());
  EXPECT_NE(first->localhostCertificatePath()->parent_path(),
            second->localhostCertificatePath()->parent_path());
  EXPECT_EQ(first->localhostCertificatePath()->parent_path().parent_path(),
            folder.path() / "Downloads");
}

// A missing authority is only logged: the download still succeeds, and the install leaves both
// authority installers uncalled.
TEST_F(CryptographyManagerTest, WithoutAnAuthorityOnlyTheIdentityIsInstalled) {
  offer("localhost.pfx", certificates.localhostPFX);
  auto keychain = std::make_shared<FakeAuthorityInstaller>(true);
  auto mozilla = std::make_shared<FakeAuthorityInstaller>(true);
  auto identityInstaller = std::make_shared<FakeIdentityInstaller>(true);
  auto manager =
      makeManager(VISCryptographyManager::Installers{keychain, mozilla, identityInstaller});
  ASSERT_TRUE(manager->downloadCertificates());
  EXPECT_TRUE(
      log->has("A root certificate is not available to download and install.  Presumably "
               "a valid root certificate already exists in the user's certificate store.",
               1));
  EXPECT_TRUE(manager->installCertificates());
  EXPECT_TRUE(keychain->installed.empty());
  EXPECT_TRUE(mozilla->installed.empty());
  ASSERT_EQ(identityInstaller->files.size(), 1u);
  EXPECT_EQ(identityInstaller->files[0]->filename(), "localhost.pfx");
  EXPECT_TRUE(notifier->shown().empty());
}

// The reverse of the case before: the identity is required, so an authority alone makes the
// download fail.
TEST_F(CryptographyManagerTest, WithoutTheIdentityTheDownloadFailsWith1012) {
  offer("ca.cer", certificates.caDER);
  auto manager = makeManager();
  VISError error;
  EXPECT_FALSE(manager->downloadCertificates(&error));
  EXPECT_EQ(error.code, 1012);
  EXPECT_EQ(error.description, "The localhost certificate is missing");
  std::vector<std::string> lines = log->indentedLines();
  // Needed before lines.end() - 4, which would point before the start of a shorter list.
  ASSERT_GE(lines.size(), 4u);
  std::vector<std::string> last(lines.end() - 4, lines.end());
  std::string stars(103, '*');
  EXPECT_EQ(last, (std::vector<std::string>{
                      "\t\tCryptography Manager|Unable to continue logging in to Orvia:-",
                      "\t\tCryptography Manager|" + stars,
                      "\t\tCryptography Manager|A valid localhost.pfx file is required for ODA to "
                      "communicate with Orvia on a secure (HTTPS) connection",
                      "\t\tCryptography Manager|" + stars}));
}

// The identity installer of a test that looks at the downloaded file while it is being read.
class InspectingIdentityInstaller : public VISIdentityInstallers {
 public:
  explicit InspectingIdentityInstaller(bool result) : result_(result) {}
  bool installServerCertificate(const std::optional<VISPath>& file,
                                VISIdentityRef* identity) override {
    // The modes are read inside the call because the manager removes the file afterwards.
    struct stat info {};
    // The mask drops the file type and keeps the permission bits: a regular file with mode 0100600
    // gives 0600.
    if (file && ::stat(file->c_str(), &info) == 0) fileMode = info.st_mode & 07777;
    if (file && ::stat(file->parent_path().c_str(), &info) == 0) {
      folderMode = info.st_mode & 07777;
    }
    if (result_) *identity = VISServerIdentity::makeShared({"CERT", "KEY", {}});
    return result_;
  }
  // Both stay empty when there is no file or stat fails, and an empty optional equals no mode, so
  // the test then fails rather than passing by accident.
  std::optional<mode_t> fileMode, folderMode;

 private:
  bool result_;
};

// The private key of "localhost.pfx" is on disk only while it is read: the user's alone, in a
// folder of the user's alone, and removed whether or not the import worked.
TEST_F(CryptographyManagerTest, TheDownloadedIdentityIsPrivateAndGoneOnceRead) {
  offer("localhost.pfx", certificates.localhostPFX);
  // Under this mask a file made with default modes would get 0644 and a folder 0755, so 0600 and
  // 0700 can only come from modes set on purpose.
  const mode_t oldMask = ::umask(022);
  // One offered file serves both rounds; each round makes a new manager, which downloads its own
  // copy.
  for (bool imported : {true, false}) {
    SCOPED_TRACE(imported ? "imported" : "not imported");
    auto identityInstaller = std::make_shared<InspectingIdentityInstaller>(imported);
    auto manager = makeManager(VISCryptographyManager::Installers{
        std::make_shared<FakeAuthorityInstaller>(true),
        std::make_shared<FakeAuthorityInstaller>(true), identityInstaller});
    ASSERT_TRUE(manager->downloadCertificates());
    std::optional<VISPath> file = manager->localhostCertificatePath();
    ASSERT_TRUE(file);
    EXPECT_EQ(manager->installCertificates(), imported);
    EXPECT_EQ(identityInstaller->fileMode, 0600u);
    EXPECT_EQ(identityInstaller->folderMode, 0700u);
    EXPECT_FALSE(fs::exists(*file));
  }
  ::umask(oldMask);
}

TEST_F(CryptographyManagerTest, ADownloadedIdentityThatIsNeverInstalledGoesWithTheManager) {
  offer("localhost.pfx", certificates.localhostPFX);
  auto manager = makeManager();
  ASSERT_TRUE(manager->downloadCertificates());
  std::optional<VISPath> file = manager->localhostCertificatePath();
  // Without this check the last expectation would also hold for a file that was never written.
  ASSERT_TRUE(file && fs::exists(*file));
  // Drops the test's only reference, so the clean-up is left to the manager's destructor.
  manager.reset();
  EXPECT_FALSE(fs::exists(*file));
}

// keychain, mozilla and identity are the results the fakes return. notifications is the expected
// number of invalid-certificate errors, and installed is the answer expected from both
// installCertificates and isSecure.
struct InstallerCase {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  std::string name;
  bool keychain, mozilla, identity;
  size_t notifications;
  bool installed;
};

class CryptographyInstallTest : public CryptographyManagerTest,
                                public ::testing::WithParamInterface<InstallerCase> {};

// The fixture is built anew for each case, so the counts of notifications and installs start at
// zero.
TEST_P(CryptographyInstallTest, EachFailingInstallerIsReportedOnce) {
  const InstallerCase& c = GetParam();
  offer("ca.cer", certificates.caDER);
  offer("localhost.pfx", certificates.localhostPFX);
  auto mozilla = std::make_shared<FakeAuthorityInstaller>(c.mozilla);
  auto manager = makeManager(VISCryptographyManager::Installers{
      std::make_shared<FakeAuthorityInstaller>(c.keychain), mozilla,
      std::make_shared<FakeIdentityInstaller>(c.identity)});
  ASSERT_TRUE(manager->downloadCertificates());
  EXPECT_EQ(manager->installCertificates(), c.installed);
  EXPECT_EQ(manager->isSecure(), c.installed);
  EXPECT_EQ(mozilla->installed.size(), 1u) << "Firefox is tried whatever the keychain gave";
  EXPECT_EQ(invalidCertificateNotifications(), c.notifications);
}

// Each failing installer adds one notification, but the identity alone decides the outcome: with
// both authorities failing there are 2 notifications and the install still counts, while a failing
// identity gives 1 and no install.
INSTANTIATE_TEST_SUITE_P(
    Installers, CryptographyInstallTest,
    ::testing::Values(InstallerCase{"AllSucceed", true, true, true, 0, true},
                      InstallerCase{"KeychainAuthorityFails", false, true, true, 1, true},
                      InstallerCase{"BothAuthoritiesFail", false, false, true, 2, true},
                      InstallerCase{"IdentityFails", true, true, false, 1, false}),
    [](const ::testing::TestParamInfo<InstallerCase>& info) { return info.param.name; });

// The scheme is compared without regard to case, and an address without a scheme counts as not
// secure.
TEST(CryptographyManagerSecureTest, OnlyTheHttpsSchemeIsSecure) {
  EXPECT_TRUE(VISCryptographyManager::secure("https://orvia.test/x"));
  EXPECT_TRUE(VISCryptographyManager::secure("HTTPS://orvia.test/x"));
  EXPECT_FALSE(VISCryptographyManager::secure("http://orvia.test/x"));
  EXPECT_FALSE(VISCryptographyManager::secure("orvia.test/x"));
  EXPECT_FALSE(VISCryptographyManager::secure(""));
}

}  // namespace
