/*
 * Checks how VISUserPrivacy finds out whether the agent can read the window titles of other
 * programs, and what it does when it cannot. Most tests switch off the probe for a display server
 * and feed window and process lists through the mock, so that the lists alone decide. Missing
 * permission must show one notification, whose approve handler brings up the agent's window. The
 * last tests set the display variables and use the real desktop, and skip what needs an X display
 * when there is none.
 */
#include <gtest/gtest.h>

#include <iostream>

#include "AppTestSupport.h"
#include "app/VISUserPrivacy.h"
#include "support/VISScopedEnvironment.h"

using namespace vistest;
using ::testing::NiceMock;
using ::testing::Return;

namespace {

// Passed to VISUserPrivacy as the agent's own process; windows with this id must not count as
// proof of permission.
constexpr long kOwnPid = 4242;

// A title can be missing or empty, and the table covers both. The default owner is an ordinary
// program, so a row names the owner only when it matters.
VISWindowInfo window(long pid, std::optional<std::string> title, std::string owner = "app") {
  VISWindowInfo info;
  info.ownerPID = pid;
  info.name = std::move(title);
  info.ownerName = std::move(owner);
  return info;
}

class UserPrivacyTest : public ::testing::Test {
 protected:
  // Without an X server unless told otherwise, so that only the window list decides.
  std::shared_ptr<VISUserPrivacy> make(std::function<bool()> reachable = [] { return false; }) {
    // The callback only counts its calls. It captures the fixture, so it must not be called after
    // the test has ended.
    return std::make_shared<VISUserPrivacy>(
        notifier, [this] { ++windowShown; }, system, log, kOwnPid, std::move(reachable));
  }
  std::shared_ptr<RecordingNotifier> notifier = std::make_shared<RecordingNotifier>();
  std::shared_ptr<NiceMock<MockSystem>> system = std::make_shared<NiceMock<MockSystem>>();
  std::shared_ptr<VISRecordingLog> log = std::make_shared<VISRecordingLog>();
  int windowShown = 0;
};

TEST_F(UserPrivacyTest, TitlesOfOtherProgramsMeanPermission) {
  struct Case {
    std::string name;
    std::vector<VISWindowInfo> windows;
    std::vector<VISRunningApplication> applications;
    bool readable;
  };
  // For true, at least one window needs a title, a process other than the agent's and an entry
  // with the same id among the running applications, and must not belong to the dock. In the last
  // row the first two windows are passed over, and 200 with "notes.txt" decides.
  const std::vector<Case> cases = {
      {"no windows", {}, {{100, "writer"}}, false},
      {"only the agent's own",
       {window(kOwnPid, "Orvia Desktop Agent")},
       {{kOwnPid, "agent"}},
       false},
      {"another program's titled window",
       {window(100, "a.docx - Writer")},
       {{100, "writer"}},
       true},
      {"a dock or desktop window", {window(100, "Desktop", "Dock")}, {{100, "panel"}}, false},
      {"a program named Dock", {window(100, "Dock")}, {{100, "Dock"}}, false},
      {"an untitled window",
       {window(100, std::nullopt), window(101, "")},
       {{100, "writer"}, {101, "calc"}},
       false},
      {"a window of no running process", {window(100, "Ghost")}, {{101, "writer"}}, false},
      {"a window without a process", {window(0, "Root")}, {{0, "x"}}, false},
      {"the dock first, then an editor",
       {window(kOwnPid, "Orvia"), window(100, "Panel", "Dock"), window(200, "notes.txt")},
       {{100, "panel"}, {200, "test-editor"}},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Fixes the arguments of the query as well as its result. gMock tries the newest expectation
    // first, so each row's list replaces the one before.
    EXPECT_CALL(*system, windowInfo(VISSystemWrappers::kWindowListOnScreenOnly, 0u))
        .WillRepeatedly(Return(c.windows));
    ON_CALL(*system, runningApplications()).WillByDefault(Return(c.applications));
    EXPECT_EQ(make()->tryGetWindowTitles(), c.readable);
  }
}

TEST_F(UserPrivacyTest, MissingPermissionAsksThroughANotification) {
  ON_CALL(*system, windowInfo).WillByDefault(Return(std::vector<VISWindowInfo>{}));
  auto privacy = make();
  EXPECT_FALSE(privacy->checkPermission());
  ASSERT_EQ(notifier->shown().size(), 1u);
  EXPECT_EQ(notifier->shown()[0].text,
            "You need to give permission for ODA to monitor for document changes");
  EXPECT_EQ(notifier->shown()[0].title, "Privacy approval required");
  EXPECT_EQ(notifier->shown()[0].type, VISNotificationTypePermission);
  // Checks all lines logged so far; the two checks below make sure that there are some.
  for (const VISRecordingLog::Line& line : log->lines()) EXPECT_EQ(line.identifier, "UserPrivacy");
  EXPECT_TRUE(log->has("Permission is required.  About to show notification...", 1));
  EXPECT_TRUE(log->has("Show user notification...", 1));

  // The approve click brings the window forward.
  privacy->attachToNotifier();
  // Fatal, because calling an empty handler would throw.
  ASSERT_TRUE(notifier->handler());
  // The first parentheses fetch the handler, the second call it.
  notifier->handler()();
  EXPECT_EQ(windowShown, 1);
}

TEST_F(UserPrivacyTest, PresentPermissionIsLoggedAndNotAsked) {
  ON_CALL(*system, windowInfo)
      .WillByDefault(Return(std::vector<VISWindowInfo>{window(100, "a.docx")}));
  ON_CALL(*system, runningApplications())
      .WillByDefault(Return(std::vector<VISRunningApplication>{{100, "writer"}}));
  EXPECT_TRUE(make()->checkPermission());
  EXPECT_TRUE(notifier->shown().empty());
  EXPECT_TRUE(log->has("Permission already granted. All ok.", 1));
  EXPECT_TRUE(
      log->has("About to check Linux permissions for document monitoring (Window capture)...", 1));
}

// The real probe of the desktop: an X server that takes the agent means present, windows or not;
// with no display server at all nothing can show an open document.
TEST_F(UserPrivacyTest, AnXServerMeansPermissionWithOrWithoutOtherWindows) {
  const char* testDisplay = std::getenv("DISPLAY");
  // Copied into a string, because the loop below changes DISPLAY and the pointer from getenv may
  // not survive that. Empty means that the test run has no X display.
  const std::string xDisplay = testDisplay ? testDisplay : "";
  struct Case {
    std::string name;
    std::optional<std::string> display;
    std::optional<std::string> wayland;
    std::vector<VISWindowInfo> windows;
    bool present;
  };
  const std::vector<Case> cases = {
      {"X server, no window yet", xDisplay, std::nullopt, {}, true},
      {"X server, only the agent's own and a panel",
       xDisplay,
       std::nullopt,
       {window(kOwnPid, "Orvia Desktop Agent"), window(100, "Panel", "Dock")},
       true},
      {"X server with another program's window",
       xDisplay,
       std::nullopt,
       {window(100, "a.docx - Writer")},
       true},
      {"no display", std::nullopt, std::nullopt, {}, false},
      // A running compositor (sway, weston) makes it present: the Wayland window-list tests.
      {"a Wayland display no compositor serves",
       std::nullopt,
       std::string("vis-no-compositor"),
       {},
       false},
      {"a display no X server serves", std::string(":987654"), std::nullopt, {}, false},
  };
  ON_CALL(*system, runningApplications())
      .WillByDefault(Return(std::vector<VISRunningApplication>{{100, "writer"}}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty display marks a row that needs an X server when none was given, while a missing one
    // is a row that wants no display. GTEST_SKIP would leave the function and drop the remaining
    // rows too, so the row is skipped by hand.
    if (c.display && c.display->empty()) {
      std::cout << "[  SKIPPED ] " << c.name << ": needs the X display of scripts/with-desktop\n";
      continue;
    }
    // Both variables are set before the object is built and asked, so the probe sees this row's
    // desktop.
    vistest::VISScopedEnvironment display("DISPLAY", c.display);
    vistest::VISScopedEnvironment wayland("WAYLAND_DISPLAY", c.wayland);
    ON_CALL(*system, windowInfo).WillByDefault(Return(c.windows));
    notifier->clear();
    // Leaves out the last argument of make, so the real probe runs. The window callback can be
    // null because no approve click follows.
    auto privacy = std::make_shared<VISUserPrivacy>(notifier, nullptr, system, log, kOwnPid);
    EXPECT_EQ(privacy->checkPermission(), c.present);
    // The request to approve, and with it the downgrade of edits, only where titles are unreadable.
    EXPECT_EQ(notifier->shown().size(), c.present ? 0u : 1u);
  }
}

TEST(UserPrivacyTriggerTest, WithoutADisplayNothingHappens) {
  vistest::VISScopedEnvironment noDisplay("DISPLAY", std::nullopt);
  EXPECT_FALSE(VISUserPrivacy::triggerPermissions());
}

TEST(UserPrivacyTriggerTest, ReadsOnePixelWhenThereIsADisplay) {
  const char* display = std::getenv("DISPLAY");
  // A variable that is set but empty counts as no display.
  if (!display || !*display) GTEST_SKIP() << "needs the X display of scripts/with-desktop";
  EXPECT_TRUE(VISUserPrivacy::triggerPermissions());
}

}  // namespace
