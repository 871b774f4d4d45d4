#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "server/FakeOrviaServerProcess.h"
#include "support/VISLoopbackSocket.h"

namespace {

// A client that has the first bytes of its answer finds its request in the log, even while the
// rest of a large answer is still being written.
TEST(FakeOrviaServerTest, ARequestIsRecordedBeforeItsAnswerIsSent) {
  TemporaryFolder root;
  FakeOrviaServerProcess server(root.path());
  // Far more than the socket buffers of both ends hold: the server cannot finish writing until
  // this client reads on.
  server.putDocument("9", "Large.bin", std::string(64u * 1024u * 1024u, 'x'));
  server.clearRequests();

  std::string user;
  ASSERT_TRUE(VISAutomationManagerHelpers::encode(std::string("42"), &user));
  int fd = vistest::connectTo(static_cast<uint16_t>(server.port()));
  ASSERT_GE(fd, 0);
  std::string request = "GET /orvia/automationmanager?CMD=AM_GDOC&DOCUMENTID=9&USERID=" + user +
                        " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(request.size()));
  std::string head;
  char buffer[4096];
  while (head.find("\r\n\r\n") == std::string::npos) {
    ssize_t count = ::recv(fd, buffer, sizeof buffer, 0);
    ASSERT_GT(count, 0) << "no answer";
    head.append(buffer, static_cast<size_t>(count));
  }
  EXPECT_EQ(head.rfind("HTTP/1.1 200", 0), 0u) << head.substr(0, 100);

  nlohmann::json log = server.requests();
  ::close(fd);
  ASSERT_EQ(log.size(), 1u) << log.dump();
  EXPECT_EQ(log[0]["command"], "AM_GDOC");
  EXPECT_EQ(log[0]["status"], 200);
}

}  // namespace
