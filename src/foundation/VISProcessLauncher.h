#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Starts programs with argument lists (posix_spawn, never a shell). The child gets the agent's
// environment, standard input from /dev/null, no other descriptor of the agent and a session of
// its own, so it has no controlling terminal: a tool that would ask for a password on the
// terminal the agent was started from fails instead of waiting for an answer.
class VISProcessLauncher {
 public:
  static constexpr std::chrono::milliseconds kDefaultTimeLimit = std::chrono::seconds(60);
  static constexpr std::size_t kDefaultOutputLimit = 8 * 1024 * 1024;

  struct Limits {
    // The program and everything it started in its session are killed when it runs longer.
    std::chrono::milliseconds time = kDefaultTimeLimit;
    // Of each stream; what comes beyond it is read and dropped.
    std::size_t output = kDefaultOutputLimit;
  };

  struct Result {
    bool started = false;
    // The exit status, 128 + the signal number when the program was killed by a signal.
    int32_t status = 0;
    std::string standardOutput;
    std::string standardError;
    // Why the program could not be started ("/x/tool: No such file or directory").
    std::string failureReason;
    // The program was killed because it ran past the time limit, or because of stopAll().
    bool timedOut = false;
    bool stopped = false;
    bool outputCut = false;
  };

  // Starts the program without waiting. Its exit is collected in the background, so it never
  // stays behind as a zombie. False with the reason when it cannot be started.
  static bool launch(const std::string& program, const std::vector<std::string>& arguments,
                     pid_t* processIdentifier = nullptr, std::string* failureReason = nullptr);

  // Runs the program to its end and collects both streams as UTF-8 text. Collection stops when
  // the program has ended, even if a process it left behind still holds the streams open.
  static Result run(const std::string& program, const std::vector<std::string>& arguments);
  static Result run(const std::string& program, const std::vector<std::string>& arguments,
                    Limits limits);

  // Kills every program run() waits for now and starts none afterwards: the agent is quitting,
  // and a tool that does not end must not keep it from ending. For the rest of the process.
  static void stopAll();
  static bool isStopped();
};
