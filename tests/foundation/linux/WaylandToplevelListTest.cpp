/*
 * Checks the Wayland window list under sway, under weston and with no compositor. The first two
 * tests go through runOn(), which starts a registered child case by way of scripts/with-wayland;
 * the case finds its compositor in WAYLAND_DISPLAY. Inside a child, check() counts failures and
 * prints them to standard error. The exit status carries the verdict back, and runOn() shows the
 * printed text when it is not 0.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "foundation/SystemWrapperChildCase.h"
#include "foundation/VISWindowServers.h"
#include "foundation/linux/VISWaylandToplevelList.h"
#include "support/VISScopedEnvironment.h"
#include "support/VISTemporaryFolder.h"
#include "support/VISWaitFor.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr const char* kEditor = VIS_BINARY_DIR "/tools/test-editor/test-editor";
// Exit status that runOn() turns into a skipped test. The cases return 0 or 1 themselves, so a
// failed check is not taken for a skip.
constexpr int kSkipped = 77;

// The test editor as a native Wayland program, on one file.
class WaylandEditor {
 public:
  explicit WaylandEditor(const fs::path& file) : file_(file) {
    // This changes the environment of the whole process, which the child then inherits through
    // environ. It stays set after the editor is gone.
    setenv("QT_QPA_PLATFORM", "wayland", 1);
    std::string program = kEditor;
    std::string path = file.string();
    char* arguments[] = {program.data(), path.data(), nullptr};
    if (posix_spawn(&pid_, kEditor, nullptr, nullptr, arguments, environ) != 0) pid_ = 0;
  }
  ~WaylandEditor() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }
  // The command is written under a temporary name and renamed into place, so a reader of the
  // control file never sees half a command. The unnamed stream closes at the end of its statement,
  // which puts the text in the file before the rename.
  void tell(const std::string& command) {
    const fs::path control = file_.string() + ".test-editor";
    std::ofstream(control.string() + ".tmp") << command << "\n";
    fs::rename(control.string() + ".tmp", control);
  }
  bool ended() {
    if (pid_ <= 0) return true;
    // With WNOHANG the call returns 0 while the editor runs. Once it has exited, this reaps it,
    // and the cleared pid_ keeps the destructor from signalling it and lets later calls return
    // true.
    if (waitpid(pid_, nullptr, WNOHANG) != pid_) return false;
    pid_ = 0;
    return true;
  }

 private:
  fs::path file_;
  pid_t pid_ = 0;
};

std::optional<VISWindowInfo> titled(const std::vector<VISWindowInfo>& windows,
                                    const std::string& title) {
  for (const auto& window : windows) {
    if (window.name == title) return window;
  }
  return std::nullopt;
}

int failures = 0;
// A failed check doesn't end the case, so later steps must cope with what an earlier one missed,
// as the test for a found window in swayCase() does.
void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "failed: %s\n", what);
  ++failures;
}

int swayCase() {
  const char* display = std::getenv("WAYLAND_DISPLAY");
  if (!display) return 1;
  VISWaylandToplevelList list(display);
  check(list.connected(), "connected to sway");
  check(list.listBound(), "sway's toplevel list bound");
  check(list.protocol() == "zwlr_foreign_toplevel_manager_v1", "the wlroots protocol");
  vistest::VISTemporaryFolder folder("vis-wayland");
  const fs::path file = folder.path() / "Report (ODA-0001).txt";
  std::ofstream(file) << "text\n";
  WaylandEditor editor(file);
  check(editor.pid() > 0, "the editor started");
  const std::string title = "Report (ODA-0001).txt - Test Editor";
  // The window appears some time after the spawn returns, so the list is polled until the exact
  // title shows up.
  check(vistest::waitFor([&] { return titled(list.windows(false), title).has_value(); }),
        "the editor's window is listed with its title");
  if (auto window = titled(list.windows(false), title)) {
    check(window->ownerPID == editor.pid(), "the window's process is found from its app id");
    check(window->ownerName == "test-editor", "owned by the test editor");
  }
  // The shared window server lists it too, merged with the other sources.
  check(titled(VISWindowServers::sharedInstance()->windows(false), title).has_value(),
        "the window server lists the Wayland window");
  check(VISWindowServers::sharedInstance()->acceptsClient(), "the permission is present");

  editor.tell("title Renamed (ODA-0001).txt - Test Editor");
  check(vistest::waitFor([&] {
          return titled(list.windows(false), "Renamed (ODA-0001).txt - Test Editor").has_value();
        }),
        "a new title is seen");
  editor.tell("close");
  check(vistest::waitFor([&] { return editor.ended(); }), "the editor ended");
  // An empty list is expected, so the editor's window has to be the only one on this compositor.
  check(vistest::waitFor([&] { return list.windows(false).empty(); }), "the window went");
  // A lost connection could empty the list as well; this tells the two apart.
  check(list.connected(), "still connected");
  return failures ? 1 : 0;
}

int westonCase() {
  const char* display = std::getenv("WAYLAND_DISPLAY");
  if (!display) return 1;
  VISWaylandToplevelList list(display);
  check(list.connected(), "connected to weston");
  check(!list.listBound(), "weston offers no toplevel list");
  check(list.windows(false).empty(), "no windows without a list");
  // Files held open can still tell of documents here.
  check(VISWindowServers::sharedInstance()->acceptsClient(), "the permission is present");
  return failures ? 1 : 0;
}

// The initialisers run before main, so the cases are registered by the time a child looks for one.
// The names must match those passed to runOn().
[[maybe_unused]] const bool kSway = vistest::registerChildCase("wayland-sway", swayCase);
[[maybe_unused]] const bool kWeston = vistest::registerChildCase("wayland-weston", westonCase);

void runOn(const char* compositor, const char* childCase) {
  // DISPLAY is emptied so that an X server of the surrounding session plays no part in the child.
  const vistest::ChildResult result = vistest::runChildCase(
      childCase, {{"DISPLAY", ""}}, {VIS_SOURCE_DIR "/scripts/with-wayland", compositor});
  if (result.status == kSkipped) GTEST_SKIP() << result.standardError;
  EXPECT_EQ(result.status, 0) << result.standardError;
}

TEST(WaylandToplevelListTest, ReadsTitlesAndOwnersFromSwaysList) {
  runOn("sway", "wayland-sway");
}

TEST(WaylandToplevelListTest, WestonIsReachableWithoutAList) {
  runOn("weston", "wayland-weston");
}

TEST(WaylandToplevelListTest, NoCompositorIsNoConnection) {
  vistest::VISTemporaryFolder runtime("vis-no-wayland");
  // Wayland looks up a plain display name in XDG_RUNTIME_DIR, and this fresh folder holds no
  // socket. The folder is declared first so that the variable is restored before it is removed.
  vistest::VISScopedEnvironment folder("XDG_RUNTIME_DIR", runtime.path().string());
  VISWaylandToplevelList list("wayland-none");
  EXPECT_FALSE(list.connected());
  EXPECT_FALSE(list.listBound());
  EXPECT_TRUE(list.windows(false).empty());
}

}  // namespace
