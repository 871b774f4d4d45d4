#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "update/UpdateTestSupport.h"
#include "update/VISUpdateSystemWrapper.h"

namespace {

class UpdateSystemWrapperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    system->running = {{101, "Orvia Desktop Agent"},
                       {102, "orvia desktop agent"},
                       {103, "Orvia Desktop Agent"},
                       {104, "Orvia Desktop A"},
                       {105, "Orvia Desktop Agent"}};
  }
  std::shared_ptr<vistest::FakeSystem> system = std::make_shared<vistest::FakeSystem>();
  // Process 105 belongs to another home.
  VISUpdateSystemWrapper wrapper{system, [](const VISRunningApplication& application) {
                                   return application.processIdentifier != 105;
                                 }};
};

TEST_F(UpdateSystemWrapperTest, NamesMustMatchExactly) {
  EXPECT_TRUE(wrapper.checkApplicationIsRunning("Orvia Desktop Agent"));
  EXPECT_FALSE(wrapper.checkApplicationIsRunning("ORVIA DESKTOP AGENT"));
  EXPECT_FALSE(wrapper.checkApplicationIsRunning("Orvia Desktop"));
  EXPECT_FALSE(wrapper.checkApplicationIsRunning("Installer"));
}

TEST_F(UpdateSystemWrapperTest, KillsEveryOwnApplicationOfThatName) {
  wrapper.killApplication("Orvia Desktop Agent");
  EXPECT_EQ(system->killed, (std::vector<long>{101, 103}));
}

TEST_F(UpdateSystemWrapperTest, ApplicationsOfAnotherHomeDoNotCount) {
  system->running = {{105, "Orvia Desktop Agent"}};
  EXPECT_FALSE(wrapper.checkApplicationIsRunning("Orvia Desktop Agent"));
  wrapper.killApplication("Orvia Desktop Agent");
  EXPECT_TRUE(system->killed.empty());
}

TEST(UpdateSystemWrapperOwnershipTest, OwnProcessCountsAndOthersUsersDoNot) {
  EXPECT_TRUE(VISUpdateSystemWrapper::isOwnProcess({static_cast<long>(::getpid()), "self"}));
  if (::getuid() != 0) {
    EXPECT_FALSE(VISUpdateSystemWrapper::isOwnProcess({1, "init"}));
  }
}

}  // namespace
