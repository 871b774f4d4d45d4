#include "foundation/VISProcessLauncher.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "foundation/VISUTF8StreamDecoder.h"

extern char** environ;

namespace {

// Closes the descriptor it holds when it goes out of scope.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { reset(); }
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

std::string reasonText(const std::string& program, int code) {
  return (program.empty() ? std::string("(no program)") : program) + ": " + std::strerror(code);
}

// The attributes and file actions every child gets: default signal dispositions and an empty
// signal mask (the agent ignores SIGPIPE, a child must not inherit that), standard input from
// /dev/null, no descriptor of the agent beyond the three standard ones, and a session of its
// own (no controlling terminal; its process group is the one a time-out kills).
class SpawnSetup {
 public:
  SpawnSetup(int outputFd, int errorFd) {
    posix_spawnattr_init(&attributes_);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes_, &signals);
    sigfillset(&signals);
    sigdelset(&signals, SIGKILL);
    sigdelset(&signals, SIGSTOP);
    posix_spawnattr_setsigdefault(&attributes_, &signals);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
#ifdef POSIX_SPAWN_SETSID
    flags |= POSIX_SPAWN_SETSID;
#else
    flags |= POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setpgroup(&attributes_, 0);
#endif
    posix_spawnattr_setflags(&attributes_, flags);

    posix_spawn_file_actions_init(&actions_);
    posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (outputFd >= 0) posix_spawn_file_actions_adddup2(&actions_, outputFd, STDOUT_FILENO);
    if (errorFd >= 0) posix_spawn_file_actions_adddup2(&actions_, errorFd, STDERR_FILENO);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1);
#endif
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }

  // 0 or the errno of the failed start.
  int spawn(const std::string& program, const std::vector<std::string>& arguments, pid_t* pid) {
    if (program.empty()) return ENOENT;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // A bare name is looked up on the PATH as a user typing it would expect; a path is used as
    // it stands.
    const bool bareName = program.find('/') == std::string::npos;
    return bareName
               ? posix_spawnp(pid, program.c_str(), &actions_, &attributes_, argv.data(), environ)
               : posix_spawn(pid, program.c_str(), &actions_, &attributes_, argv.data(), environ);
  }

 private:
  posix_spawnattr_t attributes_;
  posix_spawn_file_actions_t actions_;
};

int32_t waitForExit(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

int openProcessDescriptor(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

// Becomes readable, for good, when stopAll() has been called: every run() polls it.
class StopSignal {
 public:
  StopSignal() {
    if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) fds_[0] = fds_[1] = -1;
  }
  int descriptor() const { return fds_[0]; }
  bool isRaised() const { return raised_.load(); }
  void raise() {
    raised_ = true;
    if (fds_[1] >= 0) [[maybe_unused]]
      ssize_t written = ::write(fds_[1], "x", 1);
  }

 private:
  int fds_[2];
  std::atomic<bool> raised_{false};
};

StopSignal& stopSignal() {
  static StopSignal* signal = new StopSignal;  // never destroyed: threads may poll it at exit
  return *signal;
}

// One output stream of the child: its pipe's reading end and the text read so far, at most
// `limit` bytes of it.
struct Capture {
  FileDescriptor fd;
  VISUTF8StreamDecoder decoder;
  std::string text;
  std::size_t limit = VISProcessLauncher::kDefaultOutputLimit;
  bool open = true;
  bool cut = false;

  void take(std::string_view bytes) {
    if (cut) return;
    std::string decoded = decoder.decode(bytes);
    if (text.size() + decoded.size() <= limit) {
      text += decoded;
      return;
    }
    std::size_t room = limit - text.size();
    // A character is kept whole or not at all.
    while (room > 0 && (static_cast<unsigned char>(decoded[room]) & 0xC0) == 0x80) --room;
    text.append(decoded, 0, room);
    cut = true;
  }
  // Reads what is available; false at the end of the stream.
  bool readAvailable() {
    char buffer[65536];
    const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
    if (count > 0) {
      take(std::string_view(buffer, static_cast<size_t>(count)));
      return true;
    }
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    close();
    return false;
  }
  // Reads everything already in the pipe without waiting for more.
  void drain() {
    if (!open) return;
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) | O_NONBLOCK);
    char buffer[65536];
    for (;;) {
      const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
      if (count > 0) {
        take(std::string_view(buffer, static_cast<size_t>(count)));
      } else if (count < 0 && errno == EINTR) {
        continue;
      } else {
        break;
      }
    }
    close();
  }
  void close() {
    if (!open) return;
    open = false;
    fd.reset();
    if (!cut) text += decoder.finish();
  }
};

enum class Ending { Exited, TimedOut, Stopped };

// Whether the child has ended, without reaping it.
bool hasExited(pid_t pid) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid != 0;
}

// Collects both streams until the child has ended (pidfd readable), the deadline has passed or
// stopAll() was called. Without a pidfd the child is looked at every few milliseconds.
Ending collect(Capture& output, Capture& error, pid_t pid, int pidfd,
               std::chrono::steady_clock::time_point deadline) {
  const int stopFd = stopSignal().descriptor();
  for (;;) {
    if (stopSignal().isRaised()) return Ending::Stopped;
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return Ending::TimedOut;
    pollfd fds[4];
    Capture* captures[2] = {nullptr, nullptr};
    nfds_t count = 0;
    for (Capture* capture : {&output, &error}) {
      if (!capture->open) continue;
      captures[count] = capture;
      fds[count++] = pollfd{capture->fd.get(), POLLIN, 0};
    }
    const nfds_t pipeCount = count;
    const nfds_t pidIndex = count;
    if (pidfd >= 0) fds[count++] = pollfd{pidfd, POLLIN, 0};
    if (stopFd >= 0) fds[count++] = pollfd{stopFd, POLLIN, 0};
    long long wait = std::chrono::duration_cast<std::chrono::milliseconds>(left).count() + 1;
    if (pidfd < 0) wait = std::min(wait, 20LL);
    const int ready = ::poll(fds, count, static_cast<int>(std::min(wait, 60'000LL)));
    if (ready < 0) {
      if (errno != EINTR) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    for (nfds_t i = 0; i < pipeCount; ++i) {
      if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) captures[i]->readAvailable();
    }
    const bool ended =
        pidfd >= 0 ? (fds[pidIndex].revents & (POLLIN | POLLHUP)) != 0 : hasExited(pid);
    if (ended) return Ending::Exited;
  }
}

}  // namespace

bool VISProcessLauncher::launch(const std::string& program,
                                const std::vector<std::string>& arguments, pid_t* processIdentifier,
                                std::string* failureReason) {
  SpawnSetup setup(-1, -1);
  pid_t pid = 0;
  const int result = setup.spawn(program, arguments, &pid);
  if (result != 0) {
    if (failureReason) *failureReason = reasonText(program, result);
    return false;
  }
  if (processIdentifier) *processIdentifier = pid;
  // The caller does not wait, so a thread of our own collects the exit status.
  std::thread([pid] { waitForExit(pid); }).detach();
  return true;
}

VISProcessLauncher::Result VISProcessLauncher::run(const std::string& program,
                                                   const std::vector<std::string>& arguments) {
  return run(program, arguments, Limits{});
}

VISProcessLauncher::Result VISProcessLauncher::run(const std::string& program,
                                                   const std::vector<std::string>& arguments,
                                                   Limits limits) {
  Result result;
  if (isStopped()) {
    result.failureReason = program + ": not started, the agent is quitting";
    return result;
  }
  const auto deadline = std::chrono::steady_clock::now() + limits.time;
  int outputPipe[2];
  int errorPipe[2];
  if (::pipe2(outputPipe, O_CLOEXEC) != 0) {
    result.failureReason = reasonText(program, errno);
    return result;
  }
  if (::pipe2(errorPipe, O_CLOEXEC) != 0) {
    result.failureReason = reasonText(program, errno);
    ::close(outputPipe[0]);
    ::close(outputPipe[1]);
    return result;
  }
  Capture output;
  Capture error;
  output.fd.reset(outputPipe[0]);
  error.fd.reset(errorPipe[0]);
  output.limit = error.limit = limits.output;
  FileDescriptor outputWrite(outputPipe[1]);
  FileDescriptor errorWrite(errorPipe[1]);

  pid_t pid = 0;
  const int spawnResult =
      SpawnSetup(outputWrite.get(), errorWrite.get()).spawn(program, arguments, &pid);
  outputWrite.reset();
  errorWrite.reset();
  if (spawnResult != 0) {
    result.failureReason = reasonText(program, spawnResult);
    return result;
  }
  result.started = true;
  FileDescriptor pidfd(openProcessDescriptor(pid));
  const Ending ending = collect(output, error, pid, pidfd.get(), deadline);
  if (ending != Ending::Exited) {
    // The whole session: a helper the program started must not hold on to the streams.
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    result.timedOut = ending == Ending::TimedOut;
    result.stopped = ending == Ending::Stopped;
  }
  output.drain();
  error.drain();
  result.status = waitForExit(pid);
  result.outputCut = output.cut || error.cut;
  result.standardOutput = std::move(output.text);
  result.standardError = std::move(error.text);
  return result;
}

void VISProcessLauncher::stopAll() {
  stopSignal().raise();
}

bool VISProcessLauncher::isStopped() {
  return stopSignal().isRaised();
}
