// The login against the demo Orvia server program: what the server records of the port.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>

#include "WebServiceFixtures.h"
#include "app/VISAutomationManagerLoginCommandInfo.h"
#include "server/VISHTTPOrviaServer.h"
#include "webservice/VISWebService.h"
#include "webservice/VISWebServiceManager.h"

extern char** environ;

namespace {

// The fake Orvia server as a child process on a free loopback port.
class FakeOrviaServerProcess {
 public:
  FakeOrviaServerProcess() {
    root_ =
        std::filesystem::temp_directory_path() / ("web-login-server-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root_);
    int out[2];
    if (::pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string program =
        std::string(VIS_BINARY_DIR) + "/tools/fake-orvia-server/fake-orvia-server";
    std::string rootText = root_.string();
    std::vector<char*> argv{program.data(),         const_cast<char*>("--root"),
                            rootText.data(),        const_cast<char*>("--port"),
                            const_cast<char*>("0"), nullptr};
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
      pid_ = 0;
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string line;
    char c;
    while (pid_ && ::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    if (!line.empty()) port_ = static_cast<uint16_t>(std::stoi(line));
  }
  ~FakeOrviaServerProcess() {
    if (pid_) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    std::filesystem::remove_all(root_);
  }
  uint16_t port() const { return port_; }
  std::string servletURL() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/orvia/automationmanager";
  }
  std::string recordedPorts() const {
    httplib::Client client("127.0.0.1", port_);
    auto result = client.Get("/_fake/ports");
    return result ? result->body : "";
  }

 private:
  std::filesystem::path root_;
  pid_t pid_ = 0;
  uint16_t port_ = 0;
};

std::string percentEncoded(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      char buffer[4];
      std::snprintf(buffer, sizeof buffer, "%%%02X", c);
      out += buffer;
    }
  }
  return out;
}

TEST(LoginAgainstServerTest, TheServerLearnsThePortOrMinus2WhenNoPortOpens) {
  FakeOrviaServerProcess server;
  ASSERT_NE(server.port(), 0) << "the fake Orvia server did not start";
  struct Case {
    const char* name;
    bool allPortsTaken;
    bool succeeds;
  };
  const Case cases[] = {{"a free port", false, true}, {"all ports taken", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    httplib::Client control("127.0.0.1", server.port());
    control.Delete("/_fake/requests");
    webtest::FakeEnvironment environment;
    environment.servers->takeAll = c.allPortsTaken;
    auto manager = VISWebServiceManager::create(environment.collaborators());
    VISAutomationManagerLoginCommandInfo::Collaborators collaborators;
    collaborators.webServiceManager = manager;
    collaborators.orviaServer = std::make_shared<VISHTTPOrviaServer>();
    collaborators.log = environment.log;
    VISError error;
    auto login = VISAutomationManagerLoginCommandInfo::initWithURL(
        "varnorvia://Command/AM/Login?url=" + percentEncoded(server.servletURL()) +
            "&sessionId=c2Vzc2lvbg&userId=3&domainId=7&domainProfileId=1&languageId=1"
            "&portFrom=8000&portTo=8003",
        collaborators, &error);
    ASSERT_TRUE(login) << error.description;
    EXPECT_EQ(login->execute(&error), c.succeeds) << error.description;
    std::string ports = server.recordedPorts();
    if (c.succeeds) {
      ASSERT_EQ(manager->webServices().size(), 1u);
      EXPECT_NE(ports.find(std::to_string(manager->webServices()[0]->port())), std::string::npos)
          << ports;
      manager->stopWebService(login);
    } else {
      EXPECT_EQ(error.code, 1007);
      EXPECT_NE(ports.find("-2"), std::string::npos) << ports;
      EXPECT_EQ(environment.servers->attempts().size(), 4u);
    }
  }
}

}  // namespace
