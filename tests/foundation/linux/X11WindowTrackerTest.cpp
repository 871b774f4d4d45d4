/*
 * Checks that the window tracker's list follows what another X client does, and that reading it
 * costs no requests while nothing changes. A TestClient changes windows on its own connection,
 * while the tracker sees them through a VISX11Connection. The fixture reads the list through the
 * shared VISWindowServers instance; the other tests build a tracker of their own, to count its
 * requests or to control when it starts and ends.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "X11TestClient.h"
#include "foundation/VISWindowServers.h"
#include "foundation/linux/VISX11Connection.h"
#include "foundation/linux/VISX11WindowTracker.h"
#include "support/VISPrivateXServer.h"
#include "support/VISWaitFor.h"

namespace {

using vistest::TestClient;

std::optional<VISWindowInfo> find(const std::vector<VISWindowInfo>& list, uint32_t window) {
  for (const auto& info : list) {
    if (info.windowNumber == window) return info;
  }
  return std::nullopt;
}

// The sequence number of the next request on the agent's connection: two readings one apart
// mean that nothing else was sent between them.
unsigned int nextRequest(VISX11Connection& connection) {
  // The input focus itself is of no interest: the request is a small one with a reply, and it
  // takes one sequence number itself. The reply is fetched and freed so that it does not stay
  // queued in the connection.
  xcb_get_input_focus_cookie_t cookie = xcb_get_input_focus(connection.get());
  free(xcb_get_input_focus_reply(connection.get(), cookie, nullptr));
  return cookie.sequence;
}

class X11WindowTrackerTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no X server (run under scripts/with-desktop)";
    ASSERT_TRUE(client_.ok());
    connection_ = VISX11Connection::shared();
    ASSERT_TRUE(connection_);
  }
  std::vector<VISWindowInfo> windows() {
    return VISWindowServers::sharedInstance()->windows(false);
  }
  // Reads a fresh list on each poll; a window that is not listed counts as not yet matching, so
  // this cannot be used to wait for a window to vanish.
  bool shows(uint32_t window, const std::function<bool(const VISWindowInfo&)>& expected) {
    return vistest::waitFor([&] {
      auto info = find(windows(), window);
      return info && expected(*info);
    });
  }
  TestClient client_;
  std::shared_ptr<VISX11Connection> connection_;
};

// On an X server of its own: windows that other tests make on the shared display meanwhile
// would rightly be read.
TEST(X11WindowTrackerQuietTest, ReadingAnUnchangedListSendsNoRequest) {
  vistest::PrivateXServer server;
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
  TestClient client(server.display().c_str());
  ASSERT_TRUE(client.ok());
  std::shared_ptr<VISX11Connection> connection = VISX11Connection::open(server.display());
  ASSERT_TRUE(connection);
  VISX11WindowTracker tracker(connection);
  const xcb_window_t window = client.createWindow();
  client.setText(window, "_NET_WM_NAME", "UTF8_STRING", "Quiet (ODA-0001).txt");
  client.setCardinal(window, "_NET_WM_PID", static_cast<uint32_t>(getpid()));
  client.map(window);
  client.sync();
  // Every property must have arrived before counting starts, or the tracker's own late reads would
  // be counted as well.
  ASSERT_TRUE(vistest::waitFor([&] {
    auto info = find(tracker.windows(false), window);
    return info && info->onScreen && info->ownerPID == getpid() &&
           info->name == std::string("Quiet (ODA-0001).txt");
  }));
  const unsigned int before = nextRequest(*connection);
  for (int tick = 0; tick < 5; ++tick) ASSERT_TRUE(find(tracker.windows(false), window));
  // If the first probe was request 100 and the five reads sent nothing, the second is 101 and the
  // difference 1; a single extra request would make it 2.
  EXPECT_EQ(nextRequest(*connection) - before, 1u) << "requests were sent for an unchanged list";
}

TEST_F(X11WindowTrackerTest, FollowsTitlesOwnersMappingAndDestruction) {
  const xcb_window_t window = client_.createWindow();
  client_.setText(window, "WM_NAME", "STRING", "Draft");
  client_.sync();
  ASSERT_TRUE(shows(window, [](const auto& info) {
    return info.name == std::string("Draft") && !info.onScreen && info.ownerPID == 0;
  }));

  // WM_NAME still says "Draft", so the new title also shows that the EWMH name takes over from it.
  client_.setText(window, "_NET_WM_NAME", "UTF8_STRING",
                  "Report (ODA-0002).txt \xE2\x80\x93 Writer");
  client_.map(window);
  client_.sync();
  EXPECT_TRUE(shows(window, [](const auto& info) {
    return info.name == std::string("Report (ODA-0002).txt \xE2\x80\x93 Writer") && info.onScreen;
  }));

  // Another process claims the window: its program is looked up again.
  client_.setCardinal(window, "_NET_WM_PID", static_cast<uint32_t>(getppid()));
  client_.sync();
  // The parent's name depends on how the test was started, so it only has to be there.
  EXPECT_TRUE(shows(window, [](const auto& info) {
    return info.ownerPID == getppid() && !info.ownerName.empty();
  }));
  const xcb_atom_t desktopType = client_.atom("_NET_WM_WINDOW_TYPE_DESKTOP");
  client_.setProperty(window, "_NET_WM_WINDOW_TYPE", "ATOM", 32, &desktopType, 1);
  client_.sync();
  // _NET_WM_PID still names the parent process: the desktop type overrides the owner's name.
  EXPECT_TRUE(shows(window, [](const auto& info) { return info.ownerName == "Dock"; }));

  client_.unmap(window);
  client_.sync();
  EXPECT_TRUE(shows(window, [](const auto& info) { return !info.onScreen; }));
  client_.destroy(window);
  client_.sync();
  // Unmapping left the window in the full list; only destroying it takes it out.
  EXPECT_TRUE(vistest::waitFor([&] { return !find(windows(), window); }));
}

// A second tracker on its own connection starts from what is there and stops cleanly.
TEST_F(X11WindowTrackerTest, ATrackerReadsTheWholeListWhenMadeAndStops) {
  const xcb_window_t window = client_.createWindow();
  client_.setText(window, "_NET_WM_NAME", "UTF8_STRING", "already there");
  client_.sync();
  std::shared_ptr<VISX11Connection> own = VISX11Connection::open(std::getenv("DISPLAY"));
  ASSERT_TRUE(own);
  {
    VISX11WindowTracker tracker(own);
    // Read once, without waiting: the window was there before the tracker, so the constructor must
    // already have put it in the list. The block then ends the tracker while its connection and
    // the window still exist.
    const auto info = find(tracker.windows(false), window);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->name, std::string("already there"));
    EXPECT_TRUE(tracker.running());
    EXPECT_FALSE(find(tracker.windows(true), window)) << "an unmapped window is not on screen";
  }
  client_.destroy(window);
  client_.sync();
}

}  // namespace
