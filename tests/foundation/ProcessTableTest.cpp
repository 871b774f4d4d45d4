#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "foundation/VISProcessTable.h"
#include "support/VISWaitFor.h"

namespace {

// `sleep` with one more environment variable, stopped with the object.
class Sleeper {
 public:
  explicit Sleeper(const std::string& variable) {
    std::string program = "sleep", seconds = "300", assignment = variable;
    char* arguments[] = {program.data(), seconds.data(), nullptr};
    char* environment[] = {assignment.data(), nullptr};
    if (posix_spawnp(&pid_, "sleep", nullptr, nullptr, arguments, environment) != 0) pid_ = 0;
  }
  ~Sleeper() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = 0;
};

TEST(ProcessTableTest, FindsTheProgramsProcessOfTheSameDisplayFirst) {
  Sleeper ours("WAYLAND_DISPLAY=vis-test-ours");
  ASSERT_GT(ours.pid(), 0);
  ASSERT_TRUE(
      vistest::waitFor([&] { return VISProcessTable::executableName(ours.pid()) == "sleep"; }));
  Sleeper newer("WAYLAND_DISPLAY=vis-test-other");
  ASSERT_TRUE(vistest::waitFor([&] {
    return VISProcessTable::environmentValue(newer.pid(), "WAYLAND_DISPLAY") ==
           std::string("vis-test-other");
  }));
  EXPECT_EQ(VISProcessTable::environmentValue(ours.pid(), "WAYLAND_DISPLAY"),
            std::string("vis-test-ours"));
  EXPECT_EQ(VISProcessTable::environmentValue(ours.pid(), "NOT_SET_HERE"), std::nullopt);
  EXPECT_EQ(
      VISProcessTable::newestProcessNamed({"SLEEP"}, 0, {{"WAYLAND_DISPLAY", "vis-test-ours"}}),
      ours.pid());
  // Without a process of the same display the newest of the program's processes is taken.
  const long newest =
      VISProcessTable::newestProcessNamed({"sleep"}, 0, {{"WAYLAND_DISPLAY", "vis-test-none"}});
  EXPECT_NE(newest, 0);
  EXPECT_EQ(VISProcessTable::newestProcessNamed({"no-such-program-here"}), 0);
  EXPECT_NE(VISProcessTable::newestProcessNamed({"sleep"}, ours.pid(),
                                                {{"WAYLAND_DISPLAY", "vis-test-ours"}}),
            ours.pid())
      << "the excepted process is never taken";
}

}  // namespace
