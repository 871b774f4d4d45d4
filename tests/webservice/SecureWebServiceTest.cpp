#include <gtest/gtest.h>
#include <httplib.h>

#include "WebServiceFixtures.h"
#include "foundation/VISFileIOWrapper.h"
#include "security/SecurityTestSupport.h"
#include "security/VISCryptographyManager.h"
#include "security/VISSecuritySystemWrapper.h"
#include "server/FakeOrviaServerProcess.h"
#include "server/VISAutomationManagerCommunication.h"
#include "server/VISHTTPOrviaServer.h"
#include "webservice/VISWebService.h"
#include "webservice/VISWebServiceManager.h"

namespace {

namespace fs = std::filesystem;

using vistest::DownloadingApplication;

// A login's web service against the fake Orvia server over HTTPS: the server's own certificate
// is signed by a test authority the agent trusts through SSL_CERT_FILE, and it offers that
// authority and a localhost identity. The stores are those of a fresh HOME.
class SecureWebServiceTest : public ::testing::Test {
 protected:
  SecureWebServiceTest()
      : certificates(vistest::makeTestCertificates(folder.path() / "made")),
        trust("SSL_CERT_FILE", certificates.caPEM.string()) {
    vistest::makeServerCertificate(certificates, "127.0.0.1", "IP:127.0.0.1", serverKey(),
                                   serverPEM());
    fs::path offered = root.path() / "resources/Resources/ODAInstallers";
    fs::create_directories(offered);
    fs::copy_file(certificates.caDER, offered / "ca.cer");
    fs::copy_file(certificates.localhostPFX, offered / "localhost.pfx");
    server = std::make_unique<FakeOrviaServerProcess>(
        root.path(),
        std::vector<std::string>{"--https", serverPEM().string(), serverKey().string()});
    identity->url = server->servletURL("https");
  }
  fs::path serverPEM() const { return folder.path() / "server.pem"; }
  fs::path serverKey() const { return folder.path() / "server.key"; }

  std::shared_ptr<VISWebServiceManagers> makeManager() {
    VISWebServiceCollaborators c = environment.collaborators();
    c.localServer = std::make_shared<VISHTTPLocalServer>(nullptr);
    auto orvia = std::make_shared<VISHTTPOrviaServer>();
    auto system = std::make_shared<VISSystemWrapper>();
    auto security = std::make_shared<VISSecuritySystemWrapper>(system, VISNSSTools{},
                                                               [](const std::string&) {});
    auto application = std::make_shared<DownloadingApplication>(folder.path() / "Downloads");
    auto log = environment.log;
    c.cryptography = [=](std::shared_ptr<VISWebServiceIdentifier> identity) {
      return std::make_shared<VISCryptographyManager>(VISSecurityContext{
          .orviaCommunications =
              std::make_shared<VISAutomationManagerCommunication>(identity, orvia),
          .application = application,
          .fileIO = std::make_shared<VISFileIOWrapper>(),
          .system = system,
          .securitySystem = security,
          .log = log,
          .notifier = std::make_shared<vistest::RecordingNotifier>(),
          .localizer = std::make_shared<vistest::DefaultLocalizer>(),
          .identifier = identity});
    };
    return VISWebServiceManager::create(c);
  }
  // A GET over HTTPS that verifies the served certificate against the test authority.
  int verifiedStatus(uint16_t port) {
    httplib::SSLClient client("localhost", port);
    client.set_ca_cert_path(certificates.caPEM.c_str());
    client.enable_server_certificate_verification(true);
    auto result = client.Get("/index.htm");
    return result ? result->status : -1;
  }

  vistest::TemporaryHome home;
  vistest::VISTemporaryFolder folder{"vis-secure-service"};
  vistest::VISTemporaryFolder root{"vis-secure-server"};
  vistest::TestCertificates certificates;
  vistest::VISScopedEnvironment trust;
  std::unique_ptr<FakeOrviaServerProcess> server;
  std::shared_ptr<FakeIdentity> identity = std::make_shared<FakeIdentity>();
  vistest::FakeEnvironment environment;
};

TEST_F(SecureWebServiceTest, AnHttpsLoginServesTheOfferedIdentityAndAgainOnTheNextLogin) {
  auto manager = makeManager();
  std::shared_ptr<VISWebService> service;
  VISError error;
  ASSERT_TRUE(manager->startWebService(identity, &service, &error)) << error.description << "\n"
                                                                    << environment.log->messages();
  EXPECT_EQ(service->scheme(), "https");
  EXPECT_EQ(verifiedStatus(service->port()), 200);
  std::string plain = vistest::exchange(
      service->port(), {"GET /index.htm HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n"});
  EXPECT_EQ(plain.find("HTTP/"), std::string::npos) << "a plain request gets no HTTP answer";
  std::vector<std::string> entries = vistest::storeEntries(home.sharedDatabase());
  EXPECT_EQ(entries.size(), 2u) << "the authority and the localhost identity";

  // The same user again: the running service is replaced, the stores stay as they are.
  std::shared_ptr<VISWebService> again;
  ASSERT_TRUE(manager->startWebService(identity, &again, &error)) << error.description;
  EXPECT_EQ(verifiedStatus(again->port()), 200);
  EXPECT_EQ(vistest::storeEntries(home.sharedDatabase()), entries);
  manager->stopWebService(identity);
  EXPECT_FALSE(vistest::portAcceptsConnections(again->port()));
}

TEST_F(SecureWebServiceTest, WithoutTheLocalhostIdentityNoPortOpens) {
  fs::remove(root.path() / "resources/Resources/ODAInstallers/localhost.pfx");
  auto manager = makeManager();
  std::shared_ptr<VISWebService> service;
  VISError error;
  EXPECT_FALSE(manager->startWebService(identity, &service, &error));
  EXPECT_EQ(error.code, 1012);
  EXPECT_EQ(error.description, "The localhost certificate is missing");
  ASSERT_EQ(environment.notificationsSeen().size(), 1u);
  EXPECT_EQ(environment.notificationsSeen()[0].text, "<cryptographyResourcesMissing>");
}

}  // namespace
