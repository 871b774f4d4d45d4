#include "server/VISHTTPSession.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <list>
#include <mutex>

#include "server/VISUploadFile.h"

namespace {

void initializeCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// One call's state; the handle is borrowed from the pool for the call.
struct Transfer {
  const VISHTTPURLRequest& request;
  CURL* easy = nullptr;
  curl_slist* headerList = nullptr;
  std::vector<std::pair<std::string, std::string>> responseHeaders;
  VISData body;
  int responseFd = -1;       // the answer's body goes here when the request names a file
  std::size_t received = 0;  // bytes of the answer's body so far
  bool tooLarge = false;
  std::size_t sent = 0;  // bytes of the body file read so far
  long connects = 0;
  char errorBuffer[CURL_ERROR_SIZE] = {};

  explicit Transfer(const VISHTTPURLRequest& sent) : request(sent) {}
  ~Transfer() {
    closeResponseFile();
    if (headerList) curl_slist_free_all(headerList);
  }
  void closeResponseFile() {
    if (responseFd >= 0) ::close(responseFd);
    responseFd = -1;
  }
};

bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t written = ::write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

size_t writeBody(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  size_t bytes = size * count;
  const auto& limits = transfer->request.limits;
  if (limits && transfer->received + bytes > limits->maxBytes) {
    // An endless body, or one that announced less than it sends, ends here.
    transfer->tooLarge = true;
    return 0;
  }
  transfer->received += bytes;
  if (transfer->responseFd >= 0) return writeAll(transfer->responseFd, data, bytes) ? bytes : 0;
  transfer->body.append(data, bytes);
  return bytes;
}

size_t readBodyFile(char* buffer, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const VISUploadFile& file = *transfer->request.bodyFile;
  ssize_t read = file.readAt(transfer->sent, buffer, size * count);
  // A file that shrank after it was opened cannot give the length already announced.
  if (read < 0 || (read == 0 && transfer->sent < file.size())) return CURL_READFUNC_ABORT;
  transfer->sent += static_cast<size_t>(read);
  return static_cast<size_t>(read);
}

int seekBodyFile(void* user, curl_off_t offset, int origin) {
  auto* transfer = static_cast<Transfer*>(user);
  if (origin != SEEK_SET || offset < 0) return CURL_SEEKFUNC_CANTSEEK;
  transfer->sent = static_cast<size_t>(offset);
  return CURL_SEEKFUNC_OK;
}

std::string trimLine(std::string text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ' ||
                           text.back() == '\t')) {
    text.pop_back();
  }
  size_t begin = text.find_first_not_of(" \t");
  return begin == std::string::npos ? "" : text.substr(begin);
}

// Keeps the header fields of the last answer only (an interim 100 Continue starts afresh).
size_t collectHeader(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  std::string line(data, size * count);
  if (line.rfind("HTTP/", 0) == 0) {
    transfer->responseHeaders.clear();
    return size * count;
  }
  size_t colon = line.find(':');
  if (colon != std::string::npos) {
    transfer->responseHeaders.emplace_back(trimLine(line.substr(0, colon)),
                                           trimLine(line.substr(colon + 1)));
  }
  return size * count;
}

bool hasHeader(const VISHTTPURLRequest& request, const char* name) {
  return request.valueForHeader(name).has_value();
}

curl_slist* buildHeaderList(const VISHTTPURLRequest& request) {
  curl_slist* list = nullptr;
  for (const auto& [name, value] : request.headers) {
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    list = curl_slist_append(list, line.c_str());
  }
  // The request's header fields are all that is sent: switch off libcurl's own defaults.
  if (!hasHeader(request, "Accept")) list = curl_slist_append(list, "Accept:");
  if (!hasHeader(request, "Expect")) list = curl_slist_append(list, "Expect:");
  if ((request.body || request.bodyFile) && !hasHeader(request, "Content-Type")) {
    list = curl_slist_append(list, "Content-Type:");
  }
  return list;
}

void configureMethod(Transfer& transfer) {
  CURL* easy = transfer.easy;
  const VISHTTPURLRequest& request = transfer.request;
  if (request.bodyFile) {
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.bodyFile->size()));
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, readBodyFile);
    curl_easy_setopt(easy, CURLOPT_READDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, seekBodyFile);
    curl_easy_setopt(easy, CURLOPT_SEEKDATA, &transfer);
    if (request.method != "POST")
      curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  } else if (request.body) {
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.body->size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body->data());
    if (request.method != "POST")
      curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  } else if (request.method == "GET") {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else if (request.method == "HEAD") {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else {
    // A bodiless POST goes out without content headers.
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
}

// An outside address: bounded in bytes, time and speed; redirects followed, http and https only.
void configureLimits(CURL* easy, const VISDownloadLimits& limits) {
  curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBytes));
  curl_easy_setopt(easy, CURLOPT_TIMEOUT, limits.totalSeconds);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, limits.lowSpeedBytes);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, limits.lowSpeedSeconds);
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, limits.maxRedirects);
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
}

// A new file of the agent's own: never an existing one, never through a link.
int createResponseFile(const VISPath& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

void configureTLS(CURL* easy) {
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  if (const char* file = std::getenv("SSL_CERT_FILE"); file && *file) {
    curl_easy_setopt(easy, CURLOPT_CAINFO, file);
  }
  if (const char* dir = std::getenv("SSL_CERT_DIR"); dir && *dir) {
    curl_easy_setopt(easy, CURLOPT_CAPATH, dir);
  }
}

// The scheme, host and port of a URL: the key of the pool. No full parse: everything before
// the first "/" after "://".
std::string originOf(const std::string& url) {
  std::size_t scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  std::size_t path = url.find_first_of("/?#", scheme + 3);
  return url.substr(0, path);
}

// Failures of a reused connection that the server closed before it answered: nothing of an
// answer has come, so the request can be sent once more on a fresh connection.
bool isDeadConnection(CURLcode result) {
  return result == CURLE_SEND_ERROR || result == CURLE_RECV_ERROR || result == CURLE_GOT_NOTHING;
}

// Only a request that may safely arrive twice is sent again: the server may have taken an upload
// before it closed the connection.
bool isIdempotent(const VISHTTPURLRequest& request) {
  return !request.body && !request.bodyFile &&
         (request.method == "GET" || request.method == "HEAD");
}

constexpr std::size_t kIdleSlotsPerOrigin = 8;
constexpr std::size_t kIdleSlots = 32;

}  // namespace

// A transfer handle in a multi handle of its own: the multi keeps the handle's connections
// open between calls, and its wait can be woken from another thread when the agent quits.
struct VISHTTPSessionSlot {
  std::string origin;
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  ~VISHTTPSessionSlot() {
    if (multi && easy) curl_multi_remove_handle(multi, easy);
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
  }
};

class VISHTTPSession::Pool {
 public:
  explicit Pool(long stallTimeoutSeconds) : stallTimeoutSeconds_(stallTimeoutSeconds) {
    initializeCurlOnce();
    share_ = curl_share_init();
    // Calls run on their callers' threads, so the shared caches take locks.
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, lockShare);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, unlockShare);
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }

  // Every handle goes before the share they use: none may outlive the session (a handle that
  // did would later lock the share through a session that is gone).
  ~Pool() {
    idle_.clear();
    curl_share_cleanup(share_);
  }

  Outcome perform(const VISHTTPURLRequest& request) {
    if (cancelled_) return cancelledOutcome();
    std::unique_ptr<VISHTTPSessionSlot> slot = take(originOf(request.URL));
    Outcome outcome = run(*slot, request, false);
    give(std::move(slot));
    return outcome;
  }

  void cancelAll() {
    cancelled_ = true;
    std::lock_guard lock(mutex_);
    for (VISHTTPSessionSlot* slot : active_) curl_multi_wakeup(slot->multi);
  }
  bool isCancelled() const { return cancelled_.load(); }
  long stallTimeoutSeconds() const { return stallTimeoutSeconds_; }
  long connectionsOpened() const { return connections_.load(); }

 private:
  static Outcome cancelledOutcome() {
    return {nullptr, std::nullopt,
            VISError::make(kCurlErrorDomain, CURLE_ABORTED_BY_CALLBACK, kCancelledText)};
  }

  // The most recently used idle handle of the origin (its connection is the warmest), or a new
  // one.
  std::unique_ptr<VISHTTPSessionSlot> take(const std::string& origin) {
    std::unique_ptr<VISHTTPSessionSlot> slot;
    {
      std::lock_guard lock(mutex_);
      for (auto it = idle_.rbegin(); it != idle_.rend(); ++it) {
        if ((*it)->origin != origin) continue;
        slot = std::move(*it);
        idle_.erase(std::next(it).base());
        break;
      }
    }
    if (!slot) {
      slot = std::make_unique<VISHTTPSessionSlot>();
      slot->origin = origin;
      slot->multi = curl_multi_init();
      slot->easy = curl_easy_init();
    }
    std::lock_guard lock(mutex_);
    active_.push_back(slot.get());
    return slot;
  }

  void give(std::unique_ptr<VISHTTPSessionSlot> slot) {
    std::unique_ptr<VISHTTPSessionSlot> dropped;
    std::lock_guard lock(mutex_);
    active_.remove(slot.get());
    std::size_t sameOrigin = 0;
    for (const auto& idle : idle_) sameOrigin += idle->origin == slot->origin ? 1 : 0;
    if (sameOrigin >= kIdleSlotsPerOrigin) return;  // more handles than calls at once: let go
    idle_.push_back(std::move(slot));
    if (idle_.size() > kIdleSlots) {
      // The handle used longest ago goes (outside the lock, with its connections).
      dropped = std::move(idle_.front());
      idle_.pop_front();
    }
  }

  Outcome run(VISHTTPSessionSlot& slot, const VISHTTPURLRequest& request, bool fresh) {
    Transfer transfer(request);
    transfer.easy = slot.easy;
    if (request.responseFile) {
      transfer.responseFd =
          fresh ? ::open(request.responseFile->c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC)
                : createResponseFile(*request.responseFile);
      if (transfer.responseFd < 0) {
        int number = errno;
        return {nullptr, std::nullopt,
                VISError::make(VISError::kPosixDomain, number, std::strerror(number))};
      }
    }
    configure(transfer, fresh);
    CURLcode result = drive(slot);
    curl_easy_getinfo(slot.easy, CURLINFO_NUM_CONNECTS, &transfer.connects);
    connections_ += transfer.connects;
    Outcome outcome = finish(transfer, result);
    curl_easy_reset(slot.easy);
    bool retry = !fresh && !cancelled_ && transfer.connects == 0 && isDeadConnection(result) &&
                 isIdempotent(request);
    if (!retry) return outcome;
    transfer.closeResponseFile();
    return run(slot, request, true);
  }

  // Runs the transfer to its end on this thread; a cancel wakes the wait and ends it.
  CURLcode drive(VISHTTPSessionSlot& slot) {
    curl_multi_add_handle(slot.multi, slot.easy);
    CURLcode result = CURLE_OK;
    bool done = false;
    while (!done) {
      if (cancelled_) {
        result = CURLE_ABORTED_BY_CALLBACK;
        break;
      }
      int running = 0;
      curl_multi_perform(slot.multi, &running);
      int queued = 0;
      while (CURLMsg* message = curl_multi_info_read(slot.multi, &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        result = message->data.result;
        done = true;
      }
      if (!done) curl_multi_poll(slot.multi, nullptr, 0, 1000, nullptr);
    }
    curl_multi_remove_handle(slot.multi, slot.easy);
    return result;
  }

  void configure(Transfer& transfer, bool fresh) {
    CURL* easy = transfer.easy;
    curl_easy_setopt(easy, CURLOPT_URL, transfer.request.URL.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    if (fresh) curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    if (stallTimeoutSeconds_ > 0) {
      // Less than one byte a second over the stall time: nothing has moved in either direction.
      curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
      curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, stallTimeoutSeconds_);
    }
    if (transfer.request.limits) configureLimits(easy, *transfer.request.limits);
    curl_easy_setopt(easy, CURLOPT_SHARE, share_);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.errorBuffer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, collectHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    configureTLS(easy);
    transfer.headerList = buildHeaderList(transfer.request);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headerList);
    configureMethod(transfer);
  }

  Outcome finish(Transfer& transfer, CURLcode result) {
    transfer.closeResponseFile();
    if (result == CURLE_ABORTED_BY_CALLBACK && cancelled_) return cancelledOutcome();
    if (transfer.tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
      return {nullptr, std::nullopt,
              VISError::make(kCurlErrorDomain, CURLE_FILESIZE_EXCEEDED,
                             "The answer is larger than " +
                                 std::to_string(transfer.request.limits->maxBytes) + " bytes")};
    }
    if (result != CURLE_OK) {
      std::string text =
          transfer.errorBuffer[0] ? transfer.errorBuffer : curl_easy_strerror(result);
      return {nullptr, std::nullopt,
              VISError::make(kCurlErrorDomain, static_cast<long>(result), text)};
    }
    long status = 0;
    char* finalURL = nullptr;
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(transfer.easy, CURLINFO_EFFECTIVE_URL, &finalURL);
    Outcome outcome;
    if (status > 0) {
      outcome.response = std::make_shared<VISHTTPURLResponse>(
          status, std::move(transfer.responseHeaders), finalURL ? finalURL : transfer.request.URL);
    }
    if (!transfer.request.responseFile) outcome.body = std::move(transfer.body);
    return outcome;
  }

  static void lockShare(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<Pool*>(user)->shareLocks_[data % kShareLocks].lock();
  }
  static void unlockShare(CURL*, curl_lock_data data, void* user) {
    static_cast<Pool*>(user)->shareLocks_[data % kShareLocks].unlock();
  }

  static constexpr int kShareLocks = CURL_LOCK_DATA_LAST;
  std::mutex shareLocks_[kShareLocks];
  long stallTimeoutSeconds_;
  CURLSH* share_ = nullptr;
  std::mutex mutex_;
  std::deque<std::unique_ptr<VISHTTPSessionSlot>> idle_;  // oldest first
  std::list<VISHTTPSessionSlot*> active_;
  std::atomic<long> connections_{0};
  std::atomic<bool> cancelled_{false};
};

long VISHTTPSession::stallTimeoutFromEnvironment() {
  const char* text = std::getenv(VISHTTPSession::kStallTimeEnvironmentVariable);
  if (!text || !*text) return VISHTTPSession::kDefaultStallTimeoutSeconds;
  char* end = nullptr;
  long seconds = std::strtol(text, &end, 10);
  return *end == '\0' && seconds > 0 ? seconds : VISHTTPSession::kDefaultStallTimeoutSeconds;
}

std::shared_ptr<VISHTTPSession> VISHTTPSession::sharedInstance() {
  static std::shared_ptr<VISHTTPSession> shared =
      std::make_shared<VISHTTPSession>(stallTimeoutFromEnvironment());
  return shared;
}

VISHTTPSession::VISHTTPSession(long stallTimeoutSeconds)
    : pool_(std::make_unique<Pool>(stallTimeoutSeconds)) {}

VISHTTPSession::~VISHTTPSession() = default;

VISHTTPSession::Outcome VISHTTPSession::perform(const VISHTTPURLRequest& request) {
  return pool_->perform(request);
}

void VISHTTPSession::cancelAll() {
  pool_->cancelAll();
}

bool VISHTTPSession::isCancelled() const {
  return pool_->isCancelled();
}

long VISHTTPSession::stallTimeoutSeconds() const {
  return pool_->stallTimeoutSeconds();
}

long VISHTTPSession::connectionsOpened() const {
  return pool_->connectionsOpened();
}
