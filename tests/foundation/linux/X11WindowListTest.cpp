/*
 * Checks the window list of VISSystemWrapper against a live X server: a TestClient makes windows
 * and sets their properties, and the tests look those windows up by number in the list. Every
 * change is followed by sync() before the list is polled, and the polls go on until the list has
 * caught up. Tests on the shared display look only at their own windows, as others may be there.
 * The client list case needs the root window to itself, so it is registered as a child case and
 * run under scripts/with-desktop, and its exit status brings the result back.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "X11TestClient.h"
#include "foundation/SystemWrapperChildCase.h"
#include "foundation/VISSystemWrapper.h"
#include "support/VISWaitFor.h"

namespace {

namespace fs = std::filesystem;
using vistest::TestClient;

// Returns a copy, so the result outlives a list that is only a temporary, as in waitForWindow.
std::optional<VISWindowInfo> findWindow(const std::vector<VISWindowInfo>& list, uint32_t window) {
  for (const auto& info : list) {
    if (info.windowNumber == window) return info;
  }
  return std::nullopt;
}

// The list follows the server through its events: polls it until the window is listed with
// `option` and `expected` holds for it, for at most 20 seconds; the last sight of the window then.
std::optional<VISWindowInfo> waitForWindow(
    uint32_t window, int option,
    const std::function<bool(const VISWindowInfo&)>& expected = [](const VISWindowInfo&) {
      return true;
    }) {
  VISSystemWrapper wrapper;
  std::optional<VISWindowInfo> seen;
  // The outcome of the wait is dropped on purpose: after a time-out `seen` still holds what the
  // last poll found, so the caller's expectations print the real values. A window missing from
  // that poll gives nullopt.
  vistest::waitFor([&] {
    seen = findWindow(wrapper.windowInfo(option, 0), window);
    return seen && expected(*seen);
  });
  return seen;
}

std::string ownExecutableName() {
  // The link leads to the running binary; its bare file name is what ownerName should be for a
  // window whose _NET_WM_PID is this process.
  return fs::read_symlink("/proc/self/exe").filename().string();
}

class X11WindowListTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    // The skip ends SetUp and keeps the test body from running. client_ is already constructed by
    // then, so its state is only judged once a display is known to be named.
    if (!display || !*display) GTEST_SKIP() << "no X server (run under scripts/with-desktop)";
    ASSERT_TRUE(client_.ok()) << "cannot connect to " << display;
  }
  TestClient client_;
};

TEST_F(X11WindowListTest, FindsATitledWindowWithItsOwner) {
  const xcb_window_t window = client_.createWindow();
  const std::string title = "Report (ODA-0001).docx \xE2\x80\x93 Writer";
  client_.setText(window, "_NET_WM_NAME", "UTF8_STRING", title);
  client_.setCardinal(window, "_NET_WM_PID", static_cast<uint32_t>(getpid()));
  client_.map(window);
  client_.sync();

  // Title, process and mapping are awaited together, since the window may be listed before all of
  // them have been read.
  const std::optional<VISWindowInfo> info = waitForWindow(window, 0, [&](const auto& info) {
    return info.name == title && info.ownerPID == getpid() && info.onScreen;
  });
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->name, title);
  EXPECT_EQ(info->ownerPID, getpid());
  EXPECT_EQ(info->ownerName, ownExecutableName());
  EXPECT_TRUE(info->onScreen);
  client_.destroy(window);
  client_.sync();
}

// For the two properties nullopt means "never set", which differs from an empty string: that sets
// the property with no text. A nullopt title expects a window without a name.
struct TitleCase {
  const char* label;
  std::optional<std::string> netName;  // UTF8_STRING
  std::optional<std::string> wmName;   // STRING, Latin-1
  std::optional<std::string> title;
};

TEST_F(X11WindowListTest, TitleComesFromEwmhNameElseTheLegacyName) {
  // The legacy name is Latin-1 and the list gives UTF-8: the single byte E9 in "Caf\xE9" must come
  // out as the two bytes C3 A9.
  const TitleCase cases[] = {
      {"none", std::nullopt, std::nullopt, std::nullopt},
      {"legacy only, Latin-1", std::nullopt, std::string("Caf\xE9"), std::string("Caf\xC3\xA9")},
      {"both, EWMH wins", std::string("Neu \xE2\x82\xAC"), std::string("Old"),
       std::string("Neu \xE2\x82\xAC")},
      {"empty EWMH name falls back", std::string(""), std::string("Legacy"), std::string("Legacy")},
  };
  for (const auto& c : cases) {
    // A new window for each case, so that no property of an earlier case is left on it.
    const xcb_window_t window = client_.createWindow();
    if (c.netName) client_.setText(window, "_NET_WM_NAME", "UTF8_STRING", *c.netName);
    if (c.wmName) client_.setText(window, "WM_NAME", "STRING", *c.wmName);
    client_.map(window);
    client_.sync();
    const std::optional<VISWindowInfo> info =
        waitForWindow(window, 0, [&](const auto& info) { return info.name == c.title; });
    ASSERT_TRUE(info.has_value()) << c.label;
    EXPECT_EQ(info->name, c.title) << c.label;
    EXPECT_EQ(info->ownerPID, 0) << c.label;  // no _NET_WM_PID
    EXPECT_EQ(info->ownerName, "") << c.label;
    client_.destroy(window);
  }
  client_.sync();
}

TEST_F(X11WindowListTest, UnmappedWindowsAreOnlyInTheFullList) {
  const xcb_window_t window = client_.createWindow();
  client_.setText(window, "_NET_WM_NAME", "UTF8_STRING", "hidden");
  client_.sync();
  const std::optional<VISWindowInfo> info =
      waitForWindow(window, VISSystemWrappers::kWindowListAll,
                    [](const auto& info) { return info.name == std::string("hidden"); });
  ASSERT_TRUE(info.has_value());
  EXPECT_FALSE(info->onScreen);
  // Checked only after the full list has shown the window; otherwise its absence could just mean
  // that the list had not learnt of it yet.
  EXPECT_FALSE(findWindow(
      VISSystemWrapper().windowInfo(VISSystemWrappers::kWindowListOnScreenOnly, 0), window));
  client_.destroy(window);
  client_.sync();
}

TEST(X11WindowListNoServerTest, ListIsEmptyWithoutAnXServer) {
  const char* saved = std::getenv("DISPLAY");
  // Copied before the loop, because setenv and unsetenv may invalidate the pointer from getenv;
  // after that `saved` only tells whether the variable was set.
  const std::string previous = saved ? saved : "";
  // The null pointer stands for an unset variable. Its cast is needed, as the list's element type
  // cannot be deduced from a bare nullptr beside string literals.
  for (const char* display : {static_cast<const char*>(nullptr), "", ":65000", "nohost:0"}) {
    if (display) {
      setenv("DISPLAY", display, 1);
    } else {
      unsetenv("DISPLAY");
    }
    EXPECT_TRUE(VISSystemWrapper().windowInfo(0, 0).empty()) << (display ? display : "(unset)");
  }
  if (saved) {
    setenv("DISPLAY", previous.c_str(), 1);
  } else {
    unsetenv("DISPLAY");
  }
}

// Acting as a window manager changes the root window, so this runs on a private X server.
int clientListCase() {
  TestClient client;
  if (!client.ok()) {
    std::fprintf(stderr, "no private X server\n");
    return 1;
  }
  const xcb_window_t managed = client.createWindow();
  const xcb_window_t dock = client.createWindow();
  const xcb_window_t unmanaged = client.createWindow();
  client.setText(managed, "_NET_WM_NAME", "UTF8_STRING", "managed");
  client.setCardinal(managed, "_NET_WM_PID", static_cast<uint32_t>(getpid()));
  client.setText(unmanaged, "_NET_WM_NAME", "UTF8_STRING", "unmanaged");
  client.setText(dock, "_NET_WM_NAME", "UTF8_STRING", "panel");
  // The dock names this process too, so the expected owner "Dock" shows that the window type wins
  // over the program's name.
  client.setCardinal(dock, "_NET_WM_PID", static_cast<uint32_t>(getpid()));
  const xcb_atom_t dockType = client.atom("_NET_WM_WINDOW_TYPE_DOCK");
  client.setProperty(dock, "_NET_WM_WINDOW_TYPE", "ATOM", 32, &dockType, 1);
  for (xcb_window_t window : {managed, dock, unmanaged}) client.map(window);
  const xcb_window_t list[] = {managed, dock};
  client.setProperty(client.root(), "_NET_CLIENT_LIST", "WINDOW", 32, list, 2);
  client.sync();

  std::vector<VISWindowInfo> windows;
  // Fills the outer `windows` on each poll, so the checks below judge the last list read, even
  // when the wait timed out.
  auto listedAsManaged = [&] {
    windows = VISSystemWrapper().windowInfo(0, 0);
    const auto managedInfo = findWindow(windows, managed);
    const auto dockInfo = findWindow(windows, dock);
    return windows.size() == 2 && managedInfo && managedInfo->name == std::string("managed") &&
           managedInfo->ownerPID == getpid() && dockInfo && dockInfo->ownerName == "Dock";
  };
  vistest::waitFor(listedAsManaged);
  // Failures are counted instead of ending the case, so one run reports every broken check on
  // stderr.
  int failures = 0;
  auto check = [&](bool ok, const char* what) {
    if (!ok) {
      std::fprintf(stderr, "failed: %s\n", what);
      ++failures;
    }
  };
  check(windows.size() == 2, "only the windows of _NET_CLIENT_LIST are listed");
  const auto managedInfo = findWindow(windows, managed);
  const auto dockInfo = findWindow(windows, dock);
  check(managedInfo && managedInfo->name == std::string("managed") &&
            managedInfo->ownerName == ownExecutableName() && managedInfo->ownerPID == getpid(),
        "managed window with its owner");
  check(dockInfo && dockInfo->ownerName == "Dock", "dock window owned by \"Dock\"");
  check(!findWindow(windows, unmanaged), "window outside the client list is left out");

  // An empty client list means a window manager with no windows, not "use the root's children".
  client.setProperty(client.root(), "_NET_CLIENT_LIST", "WINDOW", 32, list, 0);
  client.sync();
  // The property still exists, with zero items, and all three windows are still mapped: falling
  // back to the root's children would list them and the wait would fail.
  check(vistest::waitFor([] { return VISSystemWrapper().windowInfo(0, 0).empty(); }),
        "empty client list gives no windows");
  return failures == 0 ? 0 : 1;
}

// Registers during static initialisation; the name must match the one given to runChildCase below.
[[maybe_unused]] const bool kClientListCase =
    vistest::registerChildCase("x11-client-list", clientListCase);

TEST_F(X11WindowListTest, UsesTheWindowManagersClientListWhenPresent) {
  const vistest::ChildResult result =
      vistest::runChildCase("x11-client-list", {}, {VIS_SOURCE_DIR "/scripts/with-desktop"});
  EXPECT_EQ(result.status, 0) << result.standardError;
}

}  // namespace
