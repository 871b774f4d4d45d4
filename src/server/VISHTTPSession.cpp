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
#include <mutex>
#include <string_view>
#include <vector>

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
  std::vector<std::pair<std::string, std::string>> responseHeaders;
  VISData body;
  int responseFd = -1;       // the answer's body goes here when the request names a file
  std::size_t received = 0;  // bytes of the answer's body so far
  bool tooLarge = false;
  std::size_t sent = 0;  // bytes of the body file read so far
  long connects = 0;
  const char* errorBuffer = nullptr;  // the handle's, filled by curl on a failure

  explicit Transfer(const VISHTTPURLRequest& sent) : request(sent) {}
  ~Transfer() { closeResponseFile(); }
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

std::string trimLine(std::string_view text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ' ||
                           text.back() == '\t')) {
    text.remove_suffix(1);
  }
  size_t begin = text.find_first_not_of(" \t");
  return begin == std::string_view::npos ? std::string() : std::string(text.substr(begin));
}

// Keeps the header fields of the last answer only (an interim 100 Continue starts afresh).
size_t collectHeader(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    transfer->responseHeaders.clear();
    return size * count;
  }
  size_t colon = line.find(':');
  if (colon != std::string_view::npos) {
    transfer->responseHeaders.emplace_back(trimLine(line.substr(0, colon)),
                                           trimLine(line.substr(colon + 1)));
  }
  return size * count;
}

bool hasHeader(const VISHTTPURLRequest& request, const char* name) {
  return request.valueForHeader(name).has_value();
}

bool hasBody(const VISHTTPURLRequest& request) {
  return request.body || request.bodyFile;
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
  if (hasBody(request) && !hasHeader(request, "Content-Type")) {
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

// The trust store the environment names (empty for curl's own).
struct TrustStore {
  std::string file;
  std::string dir;
  bool operator==(const TrustStore&) const = default;
};

TrustStore trustStoreFromEnvironment() {
  const char* file = std::getenv("SSL_CERT_FILE");
  const char* dir = std::getenv("SSL_CERT_DIR");
  return {file ? file : "", dir ? dir : ""};
}

void configureTLS(CURL* easy, const TrustStore& trust) {
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!trust.file.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, trust.file.c_str());
  if (!trust.dir.empty()) curl_easy_setopt(easy, CURLOPT_CAPATH, trust.dir.c_str());
}

// The scheme, host and port of a URL: the key of the pool. No full parse: everything before
// the first "/" after "://".
std::string_view originOf(const std::string& url) {
  std::string_view text(url);
  std::size_t scheme = text.find("://");
  if (scheme == std::string_view::npos) return text;
  return text.substr(0, text.find_first_of("/?#", scheme + 3));
}

// Failures of a reused connection that the server closed before it answered: nothing of an
// answer has come, so the request can be sent once more on a fresh connection.
bool isDeadConnection(CURLcode result) {
  return result == CURLE_SEND_ERROR || result == CURLE_RECV_ERROR || result == CURLE_GOT_NOTHING;
}

// Only a request that may safely arrive twice is sent again: the server may have taken an upload
// before it closed the connection.
bool isIdempotent(const VISHTTPURLRequest& request) {
  return !hasBody(request) && (request.method == "GET" || request.method == "HEAD");
}

// A call that sets no option beyond the URL, the header list and the answer's callbacks: the
// handle needs no reset after it.
bool isPlain(const VISHTTPURLRequest& request) {
  return !hasBody(request) && !request.limits && request.method == "GET";
}

constexpr std::size_t kIdleSlotsPerOrigin = 8;
constexpr std::size_t kIdleSlots = 32;

}  // namespace

// A transfer handle in a multi handle of its own: the multi keeps the handle's connections
// open between calls, and its wait can be woken from another thread when the agent quits.
// The options that do not depend on the call are set once; so are the parsed URL and the header
// list while the calls repeat them (a session check asks the same URL with the same cookie
// each time). Only a call with more options than a plain GET resets the handle after it.
struct VISHTTPSessionSlot {
  std::string origin;
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  bool configured = false;  // the common options are set and nothing beyond a plain call's
  TrustStore trust;         // the one the handle was set up with
  std::string lastURL;      // of the last call, when it may be parsed for the next one
  CURLU* parsedURL = nullptr;
  bool parsed = false;  // `parsedURL` holds `lastURL`
  curl_slist* headerList = nullptr;
  std::vector<std::pair<std::string, std::string>> listedHeaders;  // what `headerList` says
  bool listedWithBody = false;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  ~VISHTTPSessionSlot() {
    if (multi && easy) curl_multi_remove_handle(multi, easy);
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
    // Only after the handle that points at them is gone.
    if (headerList) curl_slist_free_all(headerList);
    if (parsedURL) curl_url_cleanup(parsedURL);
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
  std::unique_ptr<VISHTTPSessionSlot> take(std::string_view origin) {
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
      slot->origin = std::string(origin);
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
    std::erase(active_, slot.get());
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
    configure(slot, transfer, fresh);
    CURLcode result = drive(slot);
    curl_easy_getinfo(slot.easy, CURLINFO_NUM_CONNECTS, &transfer.connects);
    connections_ += transfer.connects;
    Outcome outcome = finish(transfer, result);
    if (!slot.configured) reset(slot);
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

  // The options every call has.
  void configureCommon(VISHTTPSessionSlot& slot) {
    CURL* easy = slot.easy;
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    if (stallTimeoutSeconds_ > 0) {
      // Less than one byte a second over the stall time: nothing has moved in either direction.
      curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
      curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, stallTimeoutSeconds_);
    }
    curl_easy_setopt(easy, CURLOPT_SHARE, share_);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, slot.errorBuffer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, collectHeader);
    slot.trust = trustStoreFromEnvironment();
    configureTLS(easy, slot.trust);
    slot.configured = true;
  }

  // Back to the common options alone, after a call that set more of them. The parsed URL and
  // the header list stay the slot's; every call hands them to the handle again.
  void reset(VISHTTPSessionSlot& slot) {
    curl_easy_reset(slot.easy);
    configureCommon(slot);
  }

  void configure(VISHTTPSessionSlot& slot, Transfer& transfer, bool fresh) {
    CURL* easy = transfer.easy;
    const VISHTTPURLRequest& request = transfer.request;
    if (!slot.configured) {
      configureCommon(slot);
    } else if (trustStoreFromEnvironment() != slot.trust) {
      // The trust store is read for every call; curl's own comes back with a reset only.
      reset(slot);
    }
    slot.errorBuffer[0] = '\0';
    transfer.errorBuffer = slot.errorBuffer;
    configureURL(slot, request);
    if (fresh) curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    if (request.limits) configureLimits(easy, *request.limits);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    configureHeaders(slot, request);
    configureMethod(transfer);
    slot.configured = !fresh && isPlain(request);
  }

  // A URL that the handle's last call had as well goes parsed, so that curl neither parses nor
  // rebuilds it again (a session check asks the same URL each time). Any other URL goes as
  // text: curl keeps the answer's URL of a parsed one from the call before, which then is the
  // same one. A call that may be redirected (an outside address) always goes as text, and so
  // does a URL that does not parse, which curl then reports as before.
  void configureURL(VISHTTPSessionSlot& slot, const VISHTTPURLRequest& request) {
    CURL* easy = slot.easy;
    bool repeated = !request.limits && !slot.lastURL.empty() && slot.lastURL == request.URL;
    if (repeated && parseLastURL(slot)) {
      curl_easy_setopt(easy, CURLOPT_CURLU, slot.parsedURL);
      return;
    }
    curl_easy_setopt(easy, CURLOPT_CURLU, nullptr);
    curl_easy_setopt(easy, CURLOPT_URL, request.URL.c_str());
    if (repeated) return;  // it does not parse
    slot.parsed = false;
    if (request.limits) {
      slot.lastURL.clear();
    } else {
      slot.lastURL = request.URL;
    }
  }

  static bool parseLastURL(VISHTTPSessionSlot& slot) {
    if (slot.parsed) return true;
    if (!slot.parsedURL) slot.parsedURL = curl_url();
    // The flags curl itself parses a URL text with.
    slot.parsed =
        slot.parsedURL && curl_url_set(slot.parsedURL, CURLUPART_URL, slot.lastURL.c_str(),
                                       CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
    return slot.parsed;
  }

  static void configureHeaders(VISHTTPSessionSlot& slot, const VISHTTPURLRequest& request) {
    bool withBody = hasBody(request);
    if (!slot.headerList || slot.listedWithBody != withBody ||
        slot.listedHeaders != request.headers) {
      curl_slist* list = buildHeaderList(request);
      curl_easy_setopt(slot.easy, CURLOPT_HTTPHEADER, list);
      if (slot.headerList) curl_slist_free_all(slot.headerList);
      slot.headerList = list;
      slot.listedHeaders = request.headers;
      slot.listedWithBody = withBody;
      return;
    }
    curl_easy_setopt(slot.easy, CURLOPT_HTTPHEADER, slot.headerList);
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
      std::string text = transfer.errorBuffer && transfer.errorBuffer[0]
                             ? transfer.errorBuffer
                             : curl_easy_strerror(result);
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
  std::vector<VISHTTPSessionSlot*> active_;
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
