#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "SystemWrapperChildCase.h"
#include "foundation/VISProcessLauncher.h"
#include "foundation/VISSystemWrapper.h"
#include "support/VISScopedEnvironment.h"
#include "support/VISTemporaryFolder.h"
#include "support/VISTestFiles.h"
#include "support/VISWaitFor.h"

namespace {

namespace fs = std::filesystem;

using vistest::waitFor;

using TemporaryFolder = vistest::VISTemporaryFolder;

using vistest::readFile;

struct RunCase {
  const char* label;
  std::string program;
  std::vector<std::string> arguments;
  int32_t status;
  std::string standardOutput;
  std::string standardError;
};

class ExecuteCommandAndWaitTest : public testing::TestWithParam<RunCase> {};

TEST_P(ExecuteCommandAndWaitTest, ReturnsStatusAndBothStreams) {
  const RunCase& c = GetParam();
  VISSystemWrapper wrapper;
  std::string output = "stale";
  std::string error = "stale";
  EXPECT_EQ(wrapper.executeCommandAndWait(c.program, c.arguments, &output, &error), c.status);
  EXPECT_EQ(output, c.standardOutput);
  EXPECT_EQ(error, c.standardError);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, ExecuteCommandAndWaitTest,
    testing::Values(
        RunCase{"BothStreamsAndStatus3",
                "/bin/sh",
                {"-c", "printf 'to out\\n'; printf 'to err\\n' >&2; exit 3"},
                3,
                "to out\n",
                "to err\n"},
        RunCase{"SilentSuccess", "/bin/sh", {"-c", "exit 0"}, 0, "", ""},
        // Arguments reach the program as they are: nothing is expanded or split.
        RunCase{"ArgumentsAreNotInterpreted",
                "/bin/sh",
                {"-c", "printf '%s|' \"$@\"", "sh", "a b", "$(echo no)", "*", "", "'q'"},
                0,
                "a b|$(echo no)|*||'q'|",
                ""},
        RunCase{"BareNameFromPath", "printf", {"%s", "found"}, 0, "found", ""},
        RunCase{"KilledBySignal", "/bin/sh", {"-c", "kill -KILL $$"}, 128 + SIGKILL, "", ""},
        // A character cut between two writes (and so between two reads) arrives whole.
        RunCase{"Utf8SplitAcrossReads",
                "/bin/sh",
                {"-c",
                 "printf '\\303'; sleep 0.2; printf '\\251t\\342\\202'; sleep 0.2; "
                 "printf '\\254\\n'; printf '\\360\\237' >&2; sleep 0.2; printf "
                 "'\\230\\200' >&2"},
                0,
                "\xC3\xA9t\xE2\x82\xAC\n",
                "\xF0\x9F\x98\x80"},
        RunCase{"InvalidBytesBecomeReplacementCharacters",
                "/bin/sh",
                {"-c", "printf 'a\\377b\\300\\257c'; printf 'cut\\342\\202' >&2"},
                0,
                "a\xEF\xBF\xBD"
                "b\xEF\xBF\xBD\xEF\xBF\xBD"
                "c",
                "cut\xEF\xBF\xBD"}),
    [](const testing::TestParamInfo<RunCase>& info) { return std::string(info.param.label); });

struct LaunchFailureCase {
  const char* label;
  std::string program;  // "@" stands for the fixture's non-executable file
  std::string reason;
};

class LaunchFailureTest : public testing::TestWithParam<LaunchFailureCase> {
 protected:
  std::string program() {
    if (GetParam().program != "@") return GetParam().program;
    const fs::path file = folder_.path() / "not-executable";
    std::ofstream(file) << "#!/bin/sh\necho never\n";
    chmod(file.c_str(), 0644);
    return file.string();
  }
  TemporaryFolder folder_;
};

TEST_P(LaunchFailureTest, WaitingGivesLargestStatusAndTheReason) {
  VISSystemWrapper wrapper;
  const std::string path = program();
  std::string output = "stale";
  std::string error;
  EXPECT_EQ(wrapper.executeCommandAndWait(path, {"x"}, &output, &error),
            VISSystemWrappers::kCannotLaunchStatus);
  EXPECT_EQ(VISSystemWrappers::kCannotLaunchStatus, 2147483647);
  EXPECT_EQ(output, "");
  EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
}

TEST_P(LaunchFailureTest, StartingFailsWith1011AndTheReason) {
  VISSystemWrapper wrapper;
  const std::string path = program();
  VISError error;
  EXPECT_FALSE(wrapper.executeCommand(path, {}, &error));
  EXPECT_EQ(error.domain, VISError::kAgentDomain);
  EXPECT_EQ(error.code, 1011);
  EXPECT_EQ(error.description.rfind("Unable to launch: ", 0), 0u) << error.description;
  EXPECT_NE(error.description.find(GetParam().reason), std::string::npos) << error.description;
  EXPECT_FALSE(wrapper.executeCommand(path, {}));  // no error out-parameter is fine
}

INSTANTIATE_TEST_SUITE_P(
    Programs, LaunchFailureTest,
    testing::Values(LaunchFailureCase{"Missing", "/nonexistent/tool", "No such file or directory"},
                    LaunchFailureCase{"MissingOnPath", "vis-no-such-tool", "No such file"},
                    LaunchFailureCase{"NotExecutable", "@", "Permission denied"},
                    LaunchFailureCase{"Folder", "/tmp", "Permission denied"},
                    LaunchFailureCase{"Empty", "", "No such file or directory"}),
    [](const testing::TestParamInfo<LaunchFailureCase>& info) {
      return std::string(info.param.label);
    });

TEST(ProcessLauncherTest, StreamsLargerThanAPipeDoNotBlockEachOther) {
  // A reader that drained one stream before the other would deadlock here.
  const VISProcessLauncher::Result result =
      VISProcessLauncher::run("/bin/sh", {"-c",
                                          "head -c 300000 /dev/zero | tr '\\000' a >&2; "
                                          "head -c 300000 /dev/zero | tr '\\000' b"});
  ASSERT_TRUE(result.started);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.standardError, std::string(300000, 'a'));
  EXPECT_EQ(result.standardOutput, std::string(300000, 'b'));
}

// True while the process exists and has not ended (a zombie has ended).
bool isRunning(pid_t pid) {
  const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t end = stat.rfind(')');
  return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] != 'Z';
}

TEST(ProcessLauncherTest, ReturnsWhenTheProgramEndsEvenIfItsChildKeepsTheStreams) {
  TemporaryFolder folder;
  const fs::path gate = folder.path() / "gate";
  // The background child inherits both streams and ends only once the gate exists (or after a
  // minute); waiting for the streams' end would wait for it.
  const VISProcessLauncher::Result result = VISProcessLauncher::run(
      "/bin/sh", {"-c",
                  "(i=0; while [ ! -e \"$0\" ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); "
                  "done; echo late; echo late >&2) & echo $!; echo done >&2",
                  gate.string()});
  ASSERT_TRUE(result.started);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.standardError, "done\n");
  const pid_t background = static_cast<pid_t>(std::stol(result.standardOutput));
  EXPECT_TRUE(isRunning(background)) << "returned only after the background child ended";
  std::ofstream(gate) << "go";
}

TEST(ProcessLauncherTest, ChildGetsNoDescriptorOfTheAgentAndNoInput) {
  const int inherited = open("/dev/null", O_RDONLY);  // deliberately without O_CLOEXEC
  ASSERT_GE(inherited, 0);
  const int high = dup2(inherited, 77);
  ASSERT_EQ(high, 77);
  const VISProcessLauncher::Result result = VISProcessLauncher::run(
      "/bin/sh", {"-c",
                  "readlink /proc/self/fd/0; test -e /proc/self/fd/77 && echo leaked; "
                  "test -e /proc/self/fd/" +
                      std::to_string(inherited) +
                      " && echo leaked2;"
                      " cat"});
  close(inherited);
  close(high);
  ASSERT_TRUE(result.started);
  EXPECT_EQ(result.standardOutput, "/dev/null\n");
}

TEST(ProcessLauncherTest, CapturesWhenTheAgentRunsWithoutStandardDescriptors) {
  // A desktop launcher may start the agent with standard input and output closed; the first
  // pipe then gets those numbers, and the child's redirections must still land right.
  const int savedInput = dup(STDIN_FILENO);
  const int savedOutput = dup(STDOUT_FILENO);
  ASSERT_GE(savedInput, 0);
  ASSERT_GE(savedOutput, 0);
  std::fflush(stdout);
  close(STDIN_FILENO);
  close(STDOUT_FILENO);
  const VISProcessLauncher::Result result =
      VISProcessLauncher::run("/bin/sh", {"-c", "printf out; printf err >&2"});
  dup2(savedInput, STDIN_FILENO);
  dup2(savedOutput, STDOUT_FILENO);
  close(savedInput);
  close(savedOutput);
  ASSERT_TRUE(result.started);
  EXPECT_EQ(result.standardOutput, "out");
  EXPECT_EQ(result.standardError, "err");
}

TEST(ProcessLauncherTest, ChildStartsWithDefaultSignalHandling) {
  // The agent ignores SIGPIPE (its servers write to closed sockets); its tools must not.
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previous);
  const VISProcessLauncher::Result result =
      VISProcessLauncher::run("/bin/sh", {"-c", "grep SigIgn /proc/self/status"});
  sigaction(SIGPIPE, &previous, nullptr);
  ASSERT_TRUE(result.started);
  // Bit 13 (SIGPIPE) of the ignored set must be clear.
  const std::string mask = result.standardOutput.substr(result.standardOutput.find(':') + 1);
  EXPECT_EQ(std::stoull(mask, nullptr, 16) & (1ull << (SIGPIPE - 1)), 0u) << mask;
}

TEST(ProcessLauncherTest, ExecuteCommandDoesNotWaitAndLeavesNoZombie) {
  TemporaryFolder folder;
  const fs::path gate = folder.path() / "gate";
  const fs::path started = folder.path() / "started";
  // The program waits for a file that only appears after the launch has returned.
  pid_t pid = 0;
  std::string reason;
  ASSERT_TRUE(VISProcessLauncher::launch(
      "/bin/sh",
      {"-c", "echo up > \"$1\"; while [ ! -e \"$2\" ]; do sleep 0.05; done", "sh", started.string(),
       gate.string()},
      &pid, &reason))
      << reason;
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(waitFor([&] { return readFile(started) == "up\n"; }));
  std::ofstream(gate) << "go";
  const fs::path procEntry = "/proc/" + std::to_string(pid);
  EXPECT_TRUE(waitFor([&] { return !fs::exists(procEntry); }))
      << "the ended program was not reaped: " << readFile(procEntry / "status");
}

TEST(ProcessLauncherTest, ExecuteCommandPassesArgumentsThrough) {
  TemporaryFolder folder;
  const fs::path record = folder.path() / "record";
  VISSystemWrapper wrapper;
  VISError error;
  ASSERT_TRUE(
      wrapper.executeCommand("/bin/sh",
                             {"-c", "printf '%s|' \"$@\" > \"$0.tmp\" && mv \"$0.tmp\" \"$0\"",
                              record.string(), "varnorvia://Command/AM/Login?a=1&b=2", "two words"},
                             &error))
      << error.description;
  ASSERT_TRUE(waitFor([&] { return fs::exists(record); }));
  EXPECT_EQ(readFile(record), "varnorvia://Command/AM/Login?a=1&b=2|two words|");
}

VISProcessLauncher::Limits timeLimit(std::chrono::milliseconds time) {
  VISProcessLauncher::Limits limits;
  limits.time = time;
  return limits;
}

TEST(ProcessLauncherTest, AProgramThatDoesNotEndIsKilledAtTheLimitWithWhatItStarted) {
  // The helper keeps both streams open, as a tool's background child would.
  const VISProcessLauncher::Result result = VISProcessLauncher::run(
      "/bin/sh", {"-c", "sleep 600 & echo $!; echo waiting >&2; exec sleep 600"},
      timeLimit(std::chrono::milliseconds(300)));
  ASSERT_TRUE(result.started);
  EXPECT_TRUE(result.timedOut);
  EXPECT_FALSE(result.stopped);
  EXPECT_EQ(result.status, 128 + SIGKILL);
  EXPECT_EQ(result.standardError, "waiting\n");
  const pid_t helper = static_cast<pid_t>(std::stol(result.standardOutput));
  EXPECT_TRUE(waitFor([&] { return !isRunning(helper); })) << "the helper was left running";
}

TEST(ProcessLauncherTest, AProgramThatClosesItsStreamsIsStillKilledAtTheLimit) {
  const VISProcessLauncher::Result result =
      VISProcessLauncher::run("/bin/sh", {"-c", "exec >&- 2>&-; exec sleep 600"},
                              timeLimit(std::chrono::milliseconds(300)));
  ASSERT_TRUE(result.started);
  EXPECT_TRUE(result.timedOut);
  EXPECT_EQ(result.status, 128 + SIGKILL);
}

TEST(ProcessLauncherTest, ChildHasASessionOfItsOwnAndSoNoTerminal) {
  // Field 6 of /proc/PID/stat is the session, field 7 the controlling terminal.
  const VISProcessLauncher::Result result = VISProcessLauncher::run(
      "/bin/sh", {"-c",
                  "read -r pid comm state ppid group session tty rest < /proc/self/stat; "
                  "echo \"$pid $session $tty\""});
  ASSERT_TRUE(result.started);
  std::istringstream fields(result.standardOutput);
  long pid = 0, session = 0, terminal = -1;
  fields >> pid >> session >> terminal;
  EXPECT_EQ(session, pid) << result.standardOutput;
  EXPECT_EQ(terminal, 0) << result.standardOutput;
}

TEST(ProcessLauncherTest, OutputBeyondTheLimitIsDropped) {
  VISProcessLauncher::Limits limits;
  limits.output = 1000;
  const VISProcessLauncher::Result result = VISProcessLauncher::run(
      "/bin/sh", {"-c", "head -c 500000 /dev/zero | tr '\\000' a; printf 'short' >&2"}, limits);
  ASSERT_TRUE(result.started);
  EXPECT_EQ(result.status, 0) << "the program was read to its end";
  EXPECT_TRUE(result.outputCut);
  EXPECT_EQ(result.standardOutput, std::string(1000, 'a'));
  EXPECT_EQ(result.standardError, "short");
}

TEST(ProcessLauncherTest, TheSystemWrapperReportsAProgramKilledAtItsLimit) {
  VISSystemWrapper wrapper(nullptr, std::chrono::milliseconds(300));
  std::string output, error;
  EXPECT_EQ(wrapper.executeCommandAndWait("/bin/sh", {"-c", "echo asking >&2; exec sleep 600"},
                                          &output, &error),
            VISSystemWrappers::kStoppedStatus);
  EXPECT_EQ(error, "asking\n/bin/sh did not end within 300 ms and was stopped");
}

TEST(ProcessLauncherTest, TheSystemWrappersLimitComesFromTheEnvironment) {
  struct Case {
    const char* value;
    std::chrono::milliseconds limit;
  };
  for (const Case& c : {Case{"2", std::chrono::seconds(2)}, Case{"", std::chrono::seconds(60)},
                        Case{"0", std::chrono::seconds(60)}, Case{"-5", std::chrono::seconds(60)},
                        Case{"2x", std::chrono::seconds(60)}}) {
    vistest::VISScopedEnvironment variable(VISSystemWrapper::kProgramTimeEnvironmentVariable,
                                           std::string(c.value));
    EXPECT_EQ(VISSystemWrapper().programTimeLimit(), c.limit) << c.value;
  }
  vistest::VISScopedEnvironment variable(VISSystemWrapper::kProgramTimeEnvironmentVariable, "2");
  EXPECT_EQ(VISSystemWrapper(nullptr, std::chrono::milliseconds(5)).programTimeLimit(),
            std::chrono::milliseconds(5));
}

// stopAll holds for the rest of the process, so it runs in a copy of the test program: a
// program being waited for is killed at once, and none is started afterwards.
int stopAllCase() {
  TemporaryFolder folder;
  const fs::path started = folder.path() / "started";
  VISProcessLauncher::Result result;
  std::thread waiting([&] {
    result = VISProcessLauncher::run("/bin/sh",
                                     {"-c", "echo up > \"$0\"; exec sleep 600", started.string()});
  });
  if (!waitFor([&] { return readFile(started) == "up\n"; })) {
    std::fprintf(stderr, "the program did not start\n");
    VISProcessLauncher::stopAll();
    waiting.join();
    return 1;
  }
  VISProcessLauncher::stopAll();
  waiting.join();
  if (!result.started || !result.stopped || result.timedOut || result.status != 128 + SIGKILL) {
    std::fprintf(stderr, "not stopped: status %d\n", result.status);
    return 1;
  }
  VISSystemWrapper wrapper;
  std::string output, error;
  const int32_t later = wrapper.executeCommandAndWait("/bin/true", {}, &output, &error);
  if (later != VISSystemWrappers::kCannotLaunchStatus ||
      error != "/bin/true: not started, the agent is quitting") {
    std::fprintf(stderr, "a later program: %d %s\n", later, error.c_str());
    return 1;
  }
  return 0;
}

[[maybe_unused]] const bool kStopAllCase =
    vistest::registerChildCase("process-launcher-stop-all", stopAllCase);

TEST(ProcessLauncherTest, StopAllEndsTheProgramsWaitedForAndStartsNoMore) {
  const vistest::ChildResult result = vistest::runChildCase("process-launcher-stop-all", {});
  EXPECT_EQ(result.status, 0) << result.standardError;
}

}  // namespace
