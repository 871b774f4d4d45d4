#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <thread>

#include "foundation/VISProcessLauncher.h"
#include "foundation/VISProcessTable.h"
#include "foundation/VISSystemWrapper.h"
#include "foundation/VISUTF8StreamDecoder.h"

namespace {

namespace fs = std::filesystem;

struct Md5Case {
  std::string data;
  std::string digest;
};

TEST(SystemWrapperTest, Md5OfKnownBuffers) {
  const Md5Case cases[] = {
      {"", "D41D8CD98F00B204E9800998ECF8427E"},
      {"abc", "900150983CD24FB0D6963F7D28E17F72"},
      {std::string("a\0b", 3), "70350F6027BCE3713F6B76473084309B"},
      {"The quick brown fox jumps over the lazy dog", "9E107D9D372BB6826BD81D3542A419D6"},
  };
  VISSystemWrapper wrapper;
  for (const auto& c : cases) EXPECT_EQ(wrapper.md5String(c.data), c.digest) << c.data;
}

TEST(SystemWrapperTest, UuidIsRandomVersion4InUpperCase) {
  VISSystemWrapper wrapper;
  const std::regex layout("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    const std::string uuid = wrapper.UUID();
    EXPECT_TRUE(std::regex_match(uuid, layout)) << uuid;
    seen.insert(uuid);
  }
  EXPECT_EQ(seen.size(), 64u);
}

TEST(SystemWrapperTest, ProcessSerialNumbersAreLeftOut) {
  const std::vector<std::string> arguments = {"/Applications/A.app/Contents/MacOS/A",
                                              "-psn_0_12345", "varnorvia://Command/QuickTest",
                                              "x-psn_1", "-psn"};
  EXPECT_EQ(VISProcessTable::withoutProcessSerialNumbers(arguments),
            (std::vector<std::string>{"/Applications/A.app/Contents/MacOS/A",
                                      "varnorvia://Command/QuickTest", "x-psn_1", "-psn"}));
}

TEST(SystemWrapperTest, CommandLineOfTheOwnProcessStartsWithTheProgram) {
  VISSystemWrapper wrapper;
  const std::vector<std::string> arguments = wrapper.commandLineArguments();
  ASSERT_FALSE(arguments.empty());
  EXPECT_EQ(fs::path(arguments[0]).filename(), fs::read_symlink("/proc/self/exe").filename());
}

TEST(SystemWrapperTest, CommandLineOfARunningProgramKeepsEmptyArguments) {
  pid_t pid = 0;
  ASSERT_TRUE(VISProcessLauncher::launch(
      "/bin/sh",
      {"-c", "while :; do sleep 1; done", "/Applications/A.app/Contents/MacOS/A", "-psn_0_12345",
       "", "varnorvia://Command/QuickTest"},
      &pid));
  const std::vector<std::string> expected = {"/bin/sh",
                                             "-c",
                                             "while :; do sleep 1; done",
                                             "/Applications/A.app/Contents/MacOS/A",
                                             "",
                                             "varnorvia://Command/QuickTest"};
  // The spawned child shows the launcher's own command line until it has executed the shell.
  std::vector<std::string> arguments;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  do {
    arguments = VISProcessTable::withoutProcessSerialNumbers(
        VISProcessTable::commandLine(std::to_string(pid)));
    if (arguments == expected) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < deadline);
  EXPECT_EQ(arguments, expected);

  VISSystemWrapper wrapper;
  bool listed = false;
  for (const auto& application : wrapper.runningApplications()) {
    if (application.processIdentifier == pid)
      listed = application.name == "dash" || application.name == "bash" || application.name == "sh";
  }
  EXPECT_TRUE(listed);
  VISError error;
  EXPECT_TRUE(wrapper.killProcess(pid, &error)) << error.description;
}

TEST(SystemWrapperTest, RunningApplicationsNameTheOwnExecutable) {
  VISSystemWrapper wrapper;
  const std::string ownName = fs::read_symlink("/proc/self/exe").filename().string();
  bool found = false;
  for (const auto& application : wrapper.runningApplications()) {
    if (application.processIdentifier == getpid()) found = application.name == ownName;
  }
  EXPECT_TRUE(found);
  EXPECT_EQ(VISProcessTable::executableName(getpid()), ownName);
  EXPECT_EQ(VISProcessTable::executableName(0), "");
}

struct KillCase {
  long pid;
  std::string domain;
  long code;
};

TEST(SystemWrapperTest, KillProcessRefusesGroupsAndReportsMissingProcesses) {
  // 0 and -1 would address the own process group and every process of the user.
  const KillCase cases[] = {
      {0, VISError::kAgentDomain, 1002},
      {-1, VISError::kAgentDomain, 1002},
      {2147483647L, VISError::kPosixDomain, ESRCH},
  };
  VISSystemWrapper wrapper;
  for (const auto& c : cases) {
    VISError error;
    EXPECT_FALSE(wrapper.killProcess(c.pid, &error)) << c.pid;
    EXPECT_EQ(error.domain, c.domain) << c.pid;
    EXPECT_EQ(error.code, c.code) << c.pid;
  }
}

TEST(SystemWrapperTest, QuitCallsTheGivenHandler) {
  int calls = 0;
  VISSystemWrapper wrapper([&] { ++calls; });
  wrapper.quit();
  EXPECT_EQ(calls, 1);
}

std::atomic<int> terminations{0};

TEST(SystemWrapperTest, QuitWithoutHandlerRaisesSigtermInTheOwnProcess) {
  terminations.store(0);
  struct sigaction handler {};
  struct sigaction previous {};
  handler.sa_handler = [](int) { terminations.fetch_add(1); };
  sigemptyset(&handler.sa_mask);
  ASSERT_EQ(sigaction(SIGTERM, &handler, &previous), 0);
  VISSystemWrapper wrapper;
  wrapper.quit();
  // A signal a process sends itself is delivered before kill() returns when it is not
  // blocked; waiting with a bound covers a thread that blocks it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (terminations.load() == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  sigaction(SIGTERM, &previous, nullptr);
  EXPECT_EQ(terminations.load(), 1);
}

TEST(SystemWrapperDeathTest, ExitWithStatusFlushesBufferedOutput) {
  // The forking style keeps the file name that the parent made; a re-executed child would
  // make another one.
  GTEST_FLAG_SET(death_test_style, "fast");
  char pattern[] = "/tmp/vis-exit-test.XXXXXX";
  const int fd = mkstemp(pattern);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_EXIT(
      {
        FILE* file = std::fopen(pattern, "w");
        std::fputs("buffered", file);  // still in the stdio buffer
        VISSystemWrapper().exitWithStatus(5);
      },
      testing::ExitedWithCode(5), "");
  std::ifstream stream(pattern);
  std::string content((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "buffered");
  fs::remove(pattern);
}

TEST(SystemWrapperTest, HomeDirectoryComesFromHome) {
  const char* saved = std::getenv("HOME");
  const std::string previous = saved ? saved : "";
  setenv("HOME", "/tmp/vis-home-test", 1);
  EXPECT_EQ(VISSystemWrapper().homeDirectoryURL(), fs::path("/tmp/vis-home-test"));
  unsetenv("HOME");
  EXPECT_FALSE(VISSystemWrapper().homeDirectoryURL().empty());  // from the user database
  if (saved) setenv("HOME", previous.c_str(), 1);
}

struct DecodeCase {
  const char* label;
  std::vector<std::string> chunks;
  std::string text;
};

TEST(UTF8StreamDecoderTest, JoinsSplitSequencesAndReplacesInvalidBytes) {
  const std::string r = "\xEF\xBF\xBD";
  const DecodeCase cases[] = {
      {"ascii", {"ab", "c"}, "abc"},
      {"two-byte split", {"\xC3", "\xA9"}, "\xC3\xA9"},
      {"four-byte split in three", {"\xF0\x9F", "\x98", "\x80!"}, "\xF0\x9F\x98\x80!"},
      {"empty chunk inside a sequence", {"\xE2", "", "\x82\xAC"}, "\xE2\x82\xAC"},
      {"stray continuation",
       {"a\x80"
        "b"},
       "a" + r + "b"},
      {"lead without continuation",
       {"\xC3"
        "a"},
       r + "a"},
      {"overlong form", {"\xC0\xAF"}, r + r},
      {"surrogate", {"\xED\xA0\x80"}, r + r + r},
      {"above U+10FFFF", {"\xF4\x90\x80\x80"}, r + r + r + r},
      {"truncated at end", {"ok\xE2\x82"}, "ok" + r},
      {"truncated then invalid", {"\xE2\x82", "x"}, r + "x"},
  };
  for (const auto& c : cases) {
    VISUTF8StreamDecoder decoder;
    std::string text;
    for (const auto& chunk : c.chunks) text += decoder.decode(chunk);
    text += decoder.finish();
    EXPECT_EQ(text, c.text) << c.label;
  }
}

}  // namespace
