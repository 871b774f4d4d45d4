/*
 * Checks the X connection that a process shares, and the window list and pixel probe that work
 * over it. shared() should return the same connection while DISPLAY stays the same and the server
 * keeps it open, and a new one otherwise. The fixture's client_ has a connection of its own, with
 * which it makes windows and cuts off the shared one. The tests need an X server and skip without
 * DISPLAY.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "X11TestClient.h"
#include "foundation/VISWindowServers.h"
#include "foundation/linux/VISX11Connection.h"
#include "support/VISScopedEnvironment.h"
#include "support/VISWaitFor.h"

namespace {

using vistest::TestClient;

bool listed(const std::vector<VISWindowInfo>& windows, uint32_t window) {
  for (const VISWindowInfo& info : windows) {
    if (info.windowNumber == window) return true;
  }
  return false;
}

class X11ConnectionTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no X server (run under scripts/with-desktop)";
    display_ = display;
    // The client connected when the fixture was built, before this function. A display that is set
    // but can't be reached is a failure, not a skip.
    ASSERT_TRUE(client_.ok()) << "cannot connect to " << display;
  }
  std::string display_;
  TestClient client_;
};

TEST_F(X11ConnectionTest, OneConnectionServesTheWindowListAndTheProbe) {
  std::shared_ptr<VISX11Connection> first = VISX11Connection::shared();
  ASSERT_TRUE(first);
  std::shared_ptr<VISWindowServers> server = VISWindowServers::sharedInstance();
  server->windows(false);
  EXPECT_TRUE(server->acceptsClient());
  EXPECT_TRUE(server->readOnePixel());
  // Still the first connection after the list and the probe have run, so neither of them made
  // shared() open another.
  EXPECT_EQ(VISX11Connection::shared(), first);
  EXPECT_EQ(VISX11Connection::shared()->displayName(), display_);
}

// Threads of the web service, the jobs and the main loop read the list at the same time.
TEST_F(X11ConnectionTest, ThreadsShareTheConnectionAndEachGetsItsOwnReplies) {
  const xcb_window_t window = client_.createWindow();
  client_.setText(window, "_NET_WM_NAME", "UTF8_STRING", "shared by threads");
  client_.sync();
  // The list follows the server through its events; from then on every thread sees the window.
  ASSERT_TRUE(vistest::waitFor(
      [&] { return listed(VISWindowServers::sharedInstance()->windows(false), window); }));
  // Taken once the list shows the window, so the threads compare against a settled connection.
  std::shared_ptr<VISX11Connection> expected = VISX11Connection::shared();
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  // Six threads of 25 rounds make 150 rounds with three checks each. Failures go to an atomic
  // counter and are asserted once, after the joins.
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 25; ++i) {
        if (VISX11Connection::shared() != expected) ++failures;
        if (!listed(VISWindowServers::sharedInstance()->windows(false), window)) ++failures;
        if (!VISWindowServers::sharedInstance()->readOnePixel()) ++failures;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  client_.destroy(window);
  client_.sync();
}

TEST_F(X11ConnectionTest, AnotherDisplayOpensAnotherConnectionAndHoldersKeepTheirs) {
  std::shared_ptr<VISX11Connection> held = VISX11Connection::shared();
  ASSERT_TRUE(held);
  {
    // No server is expected at this display, so shared() has nothing to return. The end of the
    // block restores DISPLAY.
    vistest::VISScopedEnvironment elsewhere("DISPLAY", std::string(":65000"));
    EXPECT_FALSE(VISX11Connection::shared());
    EXPECT_FALSE(VISWindowServers::sharedInstance()->acceptsClient());
    EXPECT_TRUE(VISWindowServers::sharedInstance()->windows(false).empty());
  }
  std::shared_ptr<VISX11Connection> again = VISX11Connection::shared();
  ASSERT_TRUE(again);
  // Comparing pointers is sound here because held keeps the old object alive, so a new one can't
  // reuse its address.
  EXPECT_NE(again, held);
  // Moving to another display and back must not close a connection that someone still holds.
  EXPECT_EQ(xcb_connection_has_error(held->get()), 0);
  EXPECT_EQ(VISX11Connection::shared(), again);
}

TEST_F(X11ConnectionTest, AConnectionTheServerClosedIsOpenedAgain) {
  std::shared_ptr<VISX11Connection> closed = VISX11Connection::shared();
  ASSERT_TRUE(closed);
  // The server finds a client by a resource it made.
  const xcb_window_t own = xcb_generate_id(closed->get());
  xcb_create_window(closed->get(), XCB_COPY_FROM_PARENT, own, closed->root(), 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
  // Waiting for a reply sends the queued request and makes sure the server has handled it.
  // Otherwise the kill, sent over another connection, could arrive before the window exists and
  // find no client to close.
  free(xcb_get_input_focus_reply(closed->get(), xcb_get_input_focus(closed->get()), nullptr));
  client_.killClientOwning(own);
  client_.sync();
  // The server closes the socket once it has handled the request; wait until that is seen.
  std::shared_ptr<VISX11Connection> reopened;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  do {
    reopened = VISX11Connection::shared();
    // A null result ends the loop too, and the assertion after it then fails.
    if (reopened != closed) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < deadline);
  ASSERT_TRUE(reopened);
  EXPECT_NE(reopened, closed);
  EXPECT_NE(xcb_connection_has_error(closed->get()), 0);

  // A window made after the reopening shows that the list follows the new connection and not just
  // what it knew before.
  const xcb_window_t window = client_.createWindow();
  client_.sync();
  EXPECT_TRUE(vistest::waitFor(
      [&] { return listed(VISWindowServers::sharedInstance()->windows(false), window); }));
  client_.destroy(window);
  client_.sync();
}

}  // namespace
