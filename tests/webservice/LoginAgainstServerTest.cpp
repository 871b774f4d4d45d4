// The login against the demo Orvia server program: what the server records of the port.
#include <gtest/gtest.h>

#include <cstdio>

#include "WebServiceFixtures.h"
#include "app/VISAutomationManagerLoginCommandInfo.h"
#include "server/FakeOrviaServerProcess.h"
#include "server/VISHTTPOrviaServer.h"
#include "support/VISTemporaryFolder.h"
#include "webservice/VISWebService.h"
#include "webservice/VISWebServiceManager.h"

namespace {

// Keeps the characters that a URL never needs to escape and writes every other byte as % and two
// hex digits, so "a:/" becomes "a%3A%2F". The bytes are read as unsigned because isalnum must not
// get a negative value.
std::string percentEncoded(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      // Room for the percent sign, two digits and the terminating zero.
      char buffer[4];
      std::snprintf(buffer, sizeof buffer, "%%%02X", c);
      out += buffer;
    }
  }
  return out;
}

TEST(LoginAgainstServerTest, TheServerLearnsThePortOrMinus2WhenNoPortOpens) {
  vistest::VISTemporaryFolder root("web-login-server");
  FakeOrviaServerProcess server(root.path());
  struct Case {
    const char* name;
    bool allPortsTaken;
    bool succeeds;
  };
  const Case cases[] = {{"a free port", false, true}, {"all ports taken", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both cases share one server process, so the record is emptied first; otherwise a port
    // reported by the first case could satisfy the second.
    server.clearRequests();
    vistest::FakeEnvironment environment;
    environment.servers->takeAll = c.allPortsTaken;
    auto manager = VISWebServiceManager::create(environment.collaborators());
    VISCommandContext collaborators;
    collaborators.webServiceManager = manager;
    collaborators.orviaServer = std::make_shared<VISHTTPOrviaServer>();
    collaborators.log = environment.log;
    VISError error;
    // The server's URL is encoded so that it stays a single parameter within the command's own
    // query.
    auto login = VISAutomationManagerLoginCommandInfo::initWithURL(
        "varnorvia://Command/AM/Login?url=" + percentEncoded(server.servletURL()) +
            "&sessionId=c2Vzc2lvbg&userId=3&domainId=7&domainProfileId=1&languageId=1"
            "&portFrom=8000&portTo=8003",
        collaborators, &error);
    ASSERT_TRUE(login) << error.description;
    EXPECT_EQ(login->execute(&error), c.succeeds) << error.description;
    std::string ports = server.control("GET", "/_fake/ports").body;
    if (c.succeeds) {
      ASSERT_EQ(manager->webServices().size(), 1u);
      EXPECT_NE(ports.find(std::to_string(manager->webServices()[0]->port())), std::string::npos)
          << ports;
      // The web service is stopped with the same login object that opened it.
      manager->stopWebService(login);
    } else {
      EXPECT_EQ(error.code, 1007);
      EXPECT_NE(ports.find("-2"), std::string::npos) << ports;
      // The range 8000 to 8003 includes both ends, so four attempts mean that the whole range was
      // tried before the login gave up with 1007 and reported -2.
      EXPECT_EQ(environment.servers->attempts().size(), 4u);
    }
  }
}

}  // namespace
