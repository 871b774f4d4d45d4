#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>
#include <atomic>
#include <thread>

#include "ShellTestSupport.h"
#include "app/qt/VISOperatingSystemInfo.h"
#include "app/qt/VISSingleInstance.h"

namespace {

// The test process has no session bus (see shellTestApplication), so this is the socket path
// that a desktop without a bus relies on.
class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shellTestApplication();
    QFile::remove(VISSingleInstance::socketPath());
  }

  // Forwards from another thread (a later start is another process that blocks) while this
  // thread runs the loop of the primary instance.
  bool forward(const std::string& message) {
    std::atomic<bool> done{false};
    bool delivered = false;
    std::thread later([&] {
      delivered = VISSingleInstance::forwardToRunningInstance(message);
      done = true;
    });
    pumpUntil([&] { return done.load(); });
    later.join();
    return delivered;
  }

  // True when a URI forwarded now reaches the primary's loop.
  bool reachesPrimary(VISSingleInstance& primary) {
    bool received = false;
    auto connection = QObject::connect(&primary, &VISSingleInstance::messageReceived,
                                       [&](const QString&) { received = true; });
    bool reached = forward("varnorvia://Command/QuickTest") && pumpUntil([&] { return received; });
    QObject::disconnect(connection);
    return reached;
  }

  // The channel's socket address; false when its path does not fit.
  static bool channelAddress(sockaddr_un* address) {
    *address = sockaddr_un{};
    address->sun_family = AF_UNIX;
    std::string path = VISSingleInstance::socketPath().toStdString();
    if (path.size() >= sizeof(address->sun_path)) return false;
    std::copy(path.begin(), path.end(), address->sun_path);
    return true;
  }
};

TEST_F(SingleInstanceTest, ALaterStartHandsItsURIToThePrimary) {
  VISSingleInstance primary;
  ASSERT_EQ(primary.becomePrimary(), VISSingleInstance::Role::kPrimary);
  QStringList received;
  QObject::connect(&primary, &VISSingleInstance::messageReceived,
                   [&](const QString& message) { received << message; });

  const std::vector<std::string> messages = {
      "varnorvia://Command/QuickTest",
      "",  // a start without a URI: show the window
      "varnorvia://Command/Launch/caf\xC3\xA9",
      "varnorvia://Command/AM/Login?a=1\nb=2",  // a line break cannot split the message
  };
  for (const auto& message : messages) EXPECT_TRUE(forward(message)) << message;
  ASSERT_TRUE(pumpUntil([&] { return received.size() == 4; }));
  EXPECT_EQ(received[0], "varnorvia://Command/QuickTest");
  EXPECT_EQ(received[1], "");
  EXPECT_EQ(received[2], QString::fromUtf8("varnorvia://Command/Launch/caf\xC3\xA9"));
  EXPECT_EQ(received[3], "varnorvia://Command/AM/Login?a=1%0Ab=2");
}

TEST_F(SingleInstanceTest, AURIAboveTheLimitIsRefusedWhole) {
  VISSingleInstance primary;
  ASSERT_EQ(primary.becomePrimary(), VISSingleInstance::Role::kPrimary);
  QStringList received;
  QObject::connect(&primary, &VISSingleInstance::messageReceived,
                   [&](const QString& message) { received << message; });
  const std::string prefix = "varnorvia://Command/Launch/";
  // The line feed that ends the message counts too.
  const qint64 longest = VISSingleInstance::kMaximumMessageLength - 1;
  const std::string fits = prefix + std::string(longest - prefix.size(), 'a');
  const std::string tooLong = fits + "b";

  EXPECT_FALSE(forward(tooLong));
  EXPECT_TRUE(forward(fits));
  ASSERT_TRUE(pumpUntil([&] { return !received.isEmpty(); }));
  ASSERT_EQ(received.size(), 1);
  EXPECT_EQ(received[0].size(), longest);
}

TEST_F(SingleInstanceTest, ALaterStartIsAnsweredWhileTheMainThreadIsBusy) {
  VISSingleInstance primary;
  ASSERT_EQ(primary.becomePrimary(), VISSingleInstance::Role::kPrimary);
  primary.serveOnOwnThread();
  QObject mainThreadReceiver;
  QStringList received;
  QObject::connect(&primary, &VISSingleInstance::messageReceived, &mainThreadReceiver,
                   [&](const QString& message) { received << message; });

  // This thread stands for a main thread inside a long login: it runs no events meanwhile.
  EXPECT_TRUE(VISSingleInstance::forwardToRunningInstance("varnorvia://Command/QuickTest"));
  EXPECT_TRUE(VISSingleInstance::forwardToRunningInstance("varnorvia://Command/Launch/x"));
  EXPECT_TRUE(received.isEmpty());
  // Once the main thread is free again, the URIs arrive there in order.
  ASSERT_TRUE(pumpUntil([&] { return received.size() == 2; }));
  EXPECT_EQ(received,
            (QStringList{"varnorvia://Command/QuickTest", "varnorvia://Command/Launch/x"}));
}

// The agent takes the channel, builds its application object and only then serves it: a later
// start that came in meanwhile waits and still gets through.
TEST_F(SingleInstanceTest, ALaterStartBeforeTheChannelIsServedWaitsForIt) {
  VISSingleInstance primary;
  ASSERT_EQ(primary.becomePrimary(), VISSingleInstance::Role::kPrimary);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address;
  ASSERT_TRUE(channelAddress(&address));
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  const std::string message = "varnorvia://Command/QuickTest\n";
  ASSERT_EQ(::write(fd, message.data(), message.size()), static_cast<ssize_t>(message.size()));

  QObject mainThreadReceiver;
  QStringList received;
  QObject::connect(&primary, &VISSingleInstance::messageReceived, &mainThreadReceiver,
                   [&](const QString& text) { received << text; });
  primary.serveOnOwnThread();
  timeval timeout{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
  std::string answer;
  char buffer[16];
  ssize_t count = 0;
  while (answer.find('\n') == std::string::npos && (count = ::read(fd, buffer, 16)) > 0) {
    answer.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(fd);
  EXPECT_EQ(answer, "OK\n");
  ASSERT_TRUE(pumpUntil([&] { return received.size() == 1; }));
  EXPECT_EQ(received[0], "varnorvia://Command/QuickTest");
}

TEST_F(SingleInstanceTest, OnlyOneInstanceOwnsTheChannel) {
  VISSingleInstance primary;
  ASSERT_EQ(primary.becomePrimary(), VISSingleInstance::Role::kPrimary);
  VISSingleInstance second;
  EXPECT_EQ(second.becomePrimary(), VISSingleInstance::Role::kSecondary);
  // The primary still has its socket: the second one did not replace it.
  EXPECT_TRUE(reachesPrimary(primary));
}

TEST_F(SingleInstanceTest, NoRunningInstanceMeansNothingIsForwarded) {
  EXPECT_FALSE(VISSingleInstance::forwardToRunningInstance("varnorvia://Command/QuickTest"));
}

TEST_F(SingleInstanceTest, ASocketLeftByACrashedAgentIsTakenOver) {
  // A bound socket whose owner is gone: the file stays, nobody answers.
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address;
  ASSERT_TRUE(channelAddress(&address));
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ::close(fd);
  ASSERT_TRUE(QFile::exists(VISSingleInstance::socketPath()));

  VISSingleInstance primary;
  ASSERT_EQ(primary.becomePrimary(), VISSingleInstance::Role::kPrimary);
  EXPECT_TRUE(reachesPrimary(primary));
}

TEST(OperatingSystemInfoTest, DistributionNameFromOsRelease) {
  struct Case {
    const char* text;
    const char* name;
  };
  const std::vector<Case> cases = {
      {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
       "Debian GNU/Linux 12 (bookworm)"},
      {"NAME='Fedora Linux'\nVERSION=\"40 (Workstation Edition)\"\n",
       "Fedora Linux 40 (Workstation Edition)"},
      {"# PRETTY_NAME=commented\nNAME=Arch\n", "Arch"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(VISOperatingSystemInfo::distributionName(c.text), c.name);
  EXPECT_TRUE(VISOperatingSystemInfo::versionText().starts_with("Linux "));
}

}  // namespace
