#include "foundation/VISLogger.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "foundation/VISApplicationWrapper.h"
#include "foundation/VISFileIOWrapper.h"
#include "foundation/VISLocalTime.h"
#include "foundation/VISStringHelpers.h"

namespace {

VISPath mainLogPath(const std::shared_ptr<VISApplicationWrappers>& application) {
  std::optional<VISPath> logs = application->logsPath();
  // Without a home folder there is nowhere to log; every entry is then dropped.
  return logs ? *logs / "log.txt" : VISPath();
}

}  // namespace

VISLogger::VISLogger()
    : VISLogger(std::nullopt, VISPath(), std::make_shared<VISApplicationWrapper>()) {
  logPath_ = mainLogPath(application_);
}

VISLogger::VISLogger(std::optional<std::string> identifier, VISPath logPath,
                     std::shared_ptr<VISApplicationWrappers> application,
                     std::shared_ptr<VISFileIOWrappers> fileIO)
    : identifier_(std::move(identifier)),
      logPath_(std::move(logPath)),
      application_(std::move(application)),
      fileIO_(fileIO ? std::move(fileIO) : std::make_shared<VISFileIOWrapper>()),
      file_(fileIO_) {}

std::shared_ptr<VISLogger> VISLogger::sharedInstance() {
  // Never destroyed: threads that still log while the process exits must not find it gone.
  static auto* instance = new std::shared_ptr<VISLogger>(std::make_shared<VISLogger>());
  return *instance;
}

void VISLogger::writeLogEntry(const std::string& message, long indentation) {
  writeLogEntry(message, indentation, identifier());
}

void VISLogger::writeLogEntries(const VISLogEntries& entries, long indentation) {
  std::size_t width = 0;
  std::vector<std::u32string> keys;
  for (const auto& [key, value] : entries) {
    std::u32string codePoints;
    std::size_t length =
        VISStringHelpers::decodeUTF8(key, &codePoints) ? codePoints.size() : key.size();
    if (length > width) width = length;
  }
  width += 2;
  for (const auto& [key, value] : entries) {
    std::string label = key + ": ";
    std::u32string codePoints;
    std::size_t length =
        VISStringHelpers::decodeUTF8(label, &codePoints) ? codePoints.size() : label.size();
    if (length < width) label.append(width - length, ' ');
    writeLogEntry(label + value, indentation);
  }
}

void VISLogger::writeLogEntry(const std::string& message, long indentation,
                              const std::optional<std::string>& identifier) {
  // The parent is called outside our own lock; each level locks only its own file.
  std::shared_ptr<VISLogging> parent = parentLog();
  if (parent && parent.get() != static_cast<VISLogging*>(this)) {
    parent->writeLogEntry(message, indentation, identifier);
  }
  std::string line =
      formatMessage(identifier, indentation, message, std::chrono::system_clock::now());
  VISPath path = logPath();
  // A line that cannot be written is dropped; the next entry tries again.
  if (!path.empty()) (void)file_.append(line, path);
}

std::shared_ptr<VISLogging> VISLogger::createLog(
    const std::optional<std::string>& identifier, const std::filesystem::path& path,
    std::shared_ptr<VISApplicationWrappers> application) {
  auto child = std::make_shared<VISLogger>(identifier, path, std::move(application));
  std::shared_ptr<VISLogger> self = weak_from_this().lock();
  if (self) {
    child->setParentLog(self);
  } else {
    // A logger not owned by a shared pointer (a test's local one) is referenced without
    // ownership; it must outlive its children.
    child->setParentLog(std::shared_ptr<VISLogging>(std::shared_ptr<VISLogging>(), this));
  }
  return child;
}

std::shared_ptr<VISLogging> VISLogger::parentLog() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return parentLog_;
}

void VISLogger::setParentLog(std::shared_ptr<VISLogging> parent) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (parent.get() == static_cast<VISLogging*>(this)) {
    // Owning ourselves would keep the logger alive for ever.
    parentLog_ = std::shared_ptr<VISLogging>(std::shared_ptr<VISLogging>(), this);
  } else {
    parentLog_ = std::move(parent);
  }
}

namespace {

constexpr std::size_t kDateCapacity = 64;

// `value` (not negative) as `digits` decimal digits with leading zeros.
char* putDigits(char* at, long value, int digits) {
  for (int i = digits - 1; i >= 0; --i) {
    at[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return at + digits;
}

// "yyyy-MM-dd HH:mm:ss.SSS +hhmm " into `text` (kDateCapacity bytes); its length. Every line
// has one, so the digits are written by hand rather than through a format string.
std::size_t writeDate(std::chrono::system_clock::time_point date, char* text) {
  using namespace std::chrono;
  auto sinceEpoch = date.time_since_epoch();
  auto wholeSeconds = floor<seconds>(sinceEpoch);
  long milliseconds = static_cast<long>(
      duration_cast<std::chrono::milliseconds>(sinceEpoch - wholeSeconds).count());
  time_t seconds = static_cast<time_t>(wholeSeconds.count());
  const struct tm& local = VISLocalTime::of(seconds);
  long offset = local.tm_gmtoff;
  char sign = offset < 0 ? '-' : '+';
  offset = std::labs(offset);
  // A zone's offset is below a day: its hours and minutes have two digits each.
  int offsetHours = static_cast<int>(offset / 3600 % 100);
  int offsetMinutes = static_cast<int>(offset % 3600 / 60);
  // The clock's time points lie between the years 1677 and 2262: four digits each.
  long year = static_cast<long>(local.tm_year) + 1900;
  char* at = putDigits(text, year, 4);
  *at++ = '-';
  at = putDigits(at, local.tm_mon + 1, 2);
  *at++ = '-';
  at = putDigits(at, local.tm_mday, 2);
  *at++ = ' ';
  at = putDigits(at, local.tm_hour, 2);
  *at++ = ':';
  at = putDigits(at, local.tm_min, 2);
  *at++ = ':';
  at = putDigits(at, local.tm_sec, 2);
  *at++ = '.';
  at = putDigits(at, milliseconds, 3);
  *at++ = ' ';
  *at++ = sign;
  at = putDigits(at, offsetHours, 2);
  at = putDigits(at, offsetMinutes, 2);
  *at++ = ' ';
  return static_cast<std::size_t>(at - text);
}

void appendEscape(const char* prefix, unsigned value, int digits, std::string* into) {
  into->append(prefix);
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
    into->push_back(VISStringHelpers::hexDigit((value >> shift) & 0xF, true));
  }
}

// The length of the well-formed UTF-8 sequence at `at` (0 when there is none) and its code point.
std::size_t decodeOne(const std::string& text, std::size_t at, char32_t* codePoint) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(at);
  std::size_t length = lead > 0xF4 ? 0 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length == 0 || at + length > text.size()) return 0;
  char32_t value = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    value = (value << 6) | (byte(at + i) & 0x3F);
  }
  static const char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return 0;
  }
  *codePoint = value;
  return length;
}

// False for a character that stands as it is.
bool appendEscapeOf(char32_t codePoint, std::string* into) {
  switch (codePoint) {
    case '\n':
      into->append("\\n");
      return true;
    case '\r':
      into->append("\\r");
      return true;
    case '\t':
      into->append("\\t");
      return true;
    default:
      break;
  }
  if (codePoint < 0x20 || codePoint == 0x7F) {
    appendEscape("\\x", static_cast<unsigned>(codePoint), 2, into);
    return true;
  }
  if ((codePoint >= 0x80 && codePoint <= 0x9F) || codePoint == 0x2028 || codePoint == 0x2029) {
    appendEscape("\\u", static_cast<unsigned>(codePoint), 4, into);
    return true;
  }
  return false;
}

bool needsNoEscape(const std::string& text) {
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F) return false;
  }
  return true;
}

// The identifier column: printable ASCII, what every writer's name is, is centred here byte by
// byte (a byte is a character then); other text is measured in characters.
void appendColumn(const std::string& identifier, std::string* line) {
  if (!needsNoEscape(identifier)) {
    line->append(VISStringHelpers::centerString(VISLogger::escapeControlCharacters(identifier),
                                                VISLogger::kIdentifierWidth));
    return;
  }
  const auto width = static_cast<std::size_t>(VISLogger::kIdentifierWidth);
  if (identifier.size() >= width) {
    line->append(identifier, 0, width);
    return;
  }
  const std::size_t free = width - identifier.size();
  line->append(free / 2, ' ').append(identifier).append(free - free / 2, ' ');
}

}  // namespace

std::string VISLogger::formatDate(std::chrono::system_clock::time_point date) {
  char text[kDateCapacity];
  return std::string(text, writeDate(date, text));
}

std::string VISLogger::escapeControlCharacters(const std::string& text) {
  if (needsNoEscape(text)) return text;
  std::string escaped;
  escaped.reserve(text.size() + 16);
  for (std::size_t at = 0; at < text.size();) {
    auto byte = static_cast<unsigned char>(text[at]);
    char32_t codePoint = byte;
    std::size_t length = byte < 0x80 ? 1 : decodeOne(text, at, &codePoint);
    if (length == 0) {
      appendEscape("\\x", byte, 2, &escaped);
      length = 1;
    } else if (!appendEscapeOf(codePoint, &escaped)) {
      escaped.append(text, at, length);
    }
    at += length;
  }
  return escaped;
}

std::string VISLogger::formatMessage(const std::optional<std::string>& identifier, long indentation,
                                     const std::optional<std::string>& message,
                                     std::chrono::system_clock::time_point date) {
  char dateText[kDateCapacity];
  std::size_t dateLength = writeDate(date, dateText);
  std::size_t tabs = indentation > 0 ? static_cast<std::size_t>(indentation) : 0;
  std::string line;
  line.reserve(16 + dateLength + kIdentifierWidth + tabs + (message ? message->size() : 0));
  line += "Mac     - ";
  line.append(dateText, dateLength);
  line += '\t';
  static const std::string kMain(kMainIdentifier);
  appendColumn(identifier ? *identifier : kMain, &line);
  line += '\t';
  line.append(tabs, '\t');
  if (message) {
    if (needsNoEscape(*message)) {
      line += *message;
    } else {
      line += escapeControlCharacters(*message);
    }
  }
  line += '\n';
  return line;
}

std::shared_ptr<VISApplicationWrappers> VISLogger::application() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return application_;
}
void VISLogger::setApplication(std::shared_ptr<VISApplicationWrappers> application) {
  std::lock_guard<std::mutex> lock(mutex_);
  application_ = std::move(application);
}
std::shared_ptr<VISFileIOWrappers> VISLogger::fileIO() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return fileIO_;
}
void VISLogger::setFileIO(std::shared_ptr<VISFileIOWrappers> fileIO) {
  std::lock_guard<std::mutex> lock(mutex_);
  file_.setFolders(fileIO);
  fileIO_ = std::move(fileIO);
}
VISPath VISLogger::logPath() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return logPath_;
}
void VISLogger::setLogPath(const VISPath& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  logPath_ = path;
}
std::optional<std::string> VISLogger::identifier() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return identifier_;
}
void VISLogger::setIdentifier(const std::optional<std::string>& identifier) {
  std::lock_guard<std::mutex> lock(mutex_);
  identifier_ = identifier;
}
