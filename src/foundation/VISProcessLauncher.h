#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

// Starts programs with argument lists (posix_spawn, never a shell). The child gets the agent's
// environment, standard input from /dev/null and no other descriptor of the agent.
class VISProcessLauncher {
 public:
  struct Result {
    bool started = false;
    // The exit status, 128 + the signal number when the program was killed by a signal.
    int32_t status = 0;
    std::string standardOutput;
    std::string standardError;
    // Why the program could not be started ("/x/tool: No such file or directory").
    std::string failureReason;
  };

  // Starts the program without waiting. Its exit is collected in the background, so it never
  // stays behind as a zombie. False with the reason when it cannot be started.
  static bool launch(const std::string& program, const std::vector<std::string>& arguments,
                     pid_t* processIdentifier = nullptr, std::string* failureReason = nullptr);

  // Runs the program to its end and collects both streams as UTF-8 text. Collection stops when
  // the program has ended, even if a process it left behind still holds the streams open.
  static Result run(const std::string& program, const std::vector<std::string>& arguments);
};
