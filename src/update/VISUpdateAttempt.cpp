/*
 * Keeps the record of the last update attempt as a small text file of "name=value" lines. Both
 * writers go through writeFile and flatten their text to one line, and read parses the file back,
 * turning anything that is not a complete record into no record. A record starts with write, may
 * gain a reason through addReason, and ends with remove; holdsBack then judges a record already
 * read.
 */
#include "update/VISUpdateAttempt.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <sstream>

#include "foundation/VISApplicationWrappers.h"
#include "foundation/VISErrors.h"

namespace {

// One line: no line break of the text may start another field.
std::string oneLine(const std::string& text) {
  // A version "9.1\ntime=0" is stored as "9.1 time=0", so it cannot set the time.
  std::string line;
  for (char c : text) line += (c == '\n' || c == '\r') ? ' ' : c;
  return line;
}

bool writeAll(int descriptor, const std::string& text) {
  const char* bytes = text.data();
  size_t left = text.size();
  while (left > 0) {
    // A write may take fewer bytes than asked or be interrupted by a signal, so the loop goes on
    // from where it stopped.
    ssize_t written = ::write(descriptor, bytes, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    left -= static_cast<size_t>(written);
  }
  return true;
}

bool writeFile(const VISPath& file, const std::string& text, int flags, VISError* error) {
  // A symbolic link in place of the file makes the open fail. Mode 0600 applies only when the file
  // is created here.
  int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | flags, 0600);
  if (descriptor < 0) return VISErrors::failPosix(error, errno);
  const bool written = writeAll(descriptor, text);
  // Saved at once, since close may change errno before the failed write is reported.
  const int number = errno;
  if (::close(descriptor) != 0 || !written)
    return VISErrors::failPosix(error, written ? errno : number);
  return true;
}

}  // namespace

std::optional<VISPath> VISUpdateAttempt::file(
    const std::shared_ptr<VISApplicationWrappers>& application) {
  if (!application) return std::nullopt;
  std::optional<VISPath> support = application->applicationSupportPath();
  if (!support) return std::nullopt;
  return *support / kFileName;
}

std::optional<VISUpdateAttempt> VISUpdateAttempt::read(const VISPath& file) {
  // Without O_NONBLOCK, opening a named pipe would wait for a writer; the fstat below then rejects
  // it.
  int descriptor = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return std::nullopt;
  struct stat info {};
  std::string text;
  if (::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) &&
      static_cast<std::size_t>(info.st_size) <= kSizeLimit) {
    // One byte more than allowed, so that a file grown since fstat shows up as too large.
    text.resize(kSizeLimit + 1);
    ssize_t read = ::read(descriptor, text.data(), text.size());
    text.resize(read > 0 ? static_cast<size_t>(read) : 0);
  }
  ::close(descriptor);
  if (text.empty() || text.size() > kSizeLimit) return std::nullopt;
  VISUpdateAttempt attempt;
  bool timed = false;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("version=", 0) == 0) attempt.version = line.substr(8);
    if (line.rfind("reason=", 0) == 0) attempt.reason = line.substr(7);
    if (line.rfind("time=", 0) == 0) {
      try {
        attempt.time =
            std::chrono::system_clock::time_point(std::chrono::seconds(std::stoll(line.substr(5))));
        timed = true;
      } catch (const std::exception&) {
        // Text that is no number, or one too large, makes the record invalid unless a later
        // "time=" line parses.
        timed = false;
      }
    }
  }
  if (attempt.version.empty() || !timed) return std::nullopt;
  return attempt;
}

bool VISUpdateAttempt::write(const VISPath& file, const std::string& version,
                             std::chrono::system_clock::time_point time, VISError* error) {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
  return writeFile(file, "version=" + oneLine(version) + "\ntime=" + std::to_string(seconds) + "\n",
                   O_TRUNC, error);
}

bool VISUpdateAttempt::addReason(const VISPath& file, const std::string& reason, VISError* error) {
  // Appending to a missing or broken record would leave a reason without version and time.
  if (!read(file)) return VISErrors::failPosix(error, ENOENT);
  return writeFile(file, "reason=" + oneLine(reason) + "\n", O_APPEND, error);
}

void VISUpdateAttempt::remove(const VISPath& file) {
  ::unlink(file.c_str());
}

bool VISUpdateAttempt::holdsBack(const std::string& offered,
                                 std::chrono::system_clock::time_point now) const {
  // A record of 14:00 holds until 13:59:59 the next day; a clock set back before 14:00 releases
  // it.
  return offered == version && now >= time && now < retryTime();
}

std::string VISUpdateAttempt::printed(std::chrono::system_clock::time_point time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm parts{};
  ::gmtime_r(&seconds, &parts);
  char text[64];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts);
  return text;
}
