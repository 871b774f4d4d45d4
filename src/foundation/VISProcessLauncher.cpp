#include "foundation/VISProcessLauncher.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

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
// /dev/null, and no descriptor of the agent beyond the three standard ones.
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
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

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

// One output stream of the child: its pipe's reading end and the text read so far.
struct Capture {
  FileDescriptor fd;
  VISUTF8StreamDecoder decoder;
  std::string text;
  bool open = true;

  // Reads what is available; false at the end of the stream.
  bool readAvailable() {
    char buffer[65536];
    const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
    if (count > 0) {
      text += decoder.decode(std::string_view(buffer, static_cast<size_t>(count)));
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
        text += decoder.decode(std::string_view(buffer, static_cast<size_t>(count)));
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
    text += decoder.finish();
  }
};

// Collects both streams until both have ended or the child has ended (pidfd readable), then
// takes what is left in the pipes.
void collect(Capture& output, Capture& error, int pidfd) {
  bool childEnded = false;
  while ((output.open || error.open) && !childEnded) {
    pollfd fds[3];
    Capture* captures[2] = {nullptr, nullptr};
    nfds_t count = 0;
    for (Capture* capture : {&output, &error}) {
      if (!capture->open) continue;
      captures[count] = capture;
      fds[count++] = pollfd{capture->fd.get(), POLLIN, 0};
    }
    const nfds_t pipeCount = count;
    if (pidfd >= 0) fds[count++] = pollfd{pidfd, POLLIN, 0};
    if (::poll(fds, count, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (nfds_t i = 0; i < pipeCount; ++i) {
      if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) captures[i]->readAvailable();
    }
    if (pidfd >= 0 && (fds[pipeCount].revents & (POLLIN | POLLHUP))) childEnded = true;
  }
  output.drain();
  error.drain();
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
  Result result;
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
  collect(output, error, pidfd.get());
  result.status = waitForExit(pid);
  result.standardOutput = std::move(output.text);
  result.standardError = std::move(error.text);
  return result;
}
