#include "server/VISHTTPSession.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <deque>
#include <list>
#include <mutex>
#include <thread>

#include "server/VISUploadFile.h"

namespace {

void initializeCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
  VISHTTPURLRequest request;
  VISHTTPSession::Completion completion;
  CURL* easy = nullptr;
  curl_slist* headerList = nullptr;
  std::vector<std::pair<std::string, std::string>> responseHeaders;
  VISData body;
  int responseFd = -1;       // the answer's body goes here when the request names a file
  std::size_t received = 0;  // bytes of the answer's body so far
  bool tooLarge = false;
  std::size_t sent = 0;  // bytes of the body file read so far
  char errorBuffer[CURL_ERROR_SIZE] = {};

  ~Transfer() {
    closeResponseFile();
    if (headerList) curl_slist_free_all(headerList);
    if (easy) curl_easy_cleanup(easy);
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

}  // namespace

class VISHTTPSession::Worker {
 public:
  explicit Worker(long stallTimeoutSeconds) : stallTimeoutSeconds_(stallTimeoutSeconds) {
    initializeCurlOnce();
    multi_ = curl_multi_init();
    share_ = curl_share_init();
    // One thread drives every transfer, so the shared caches need no lock callbacks.
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    thread_ = std::thread([this] { run(); });
  }

  ~Worker() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    curl_multi_wakeup(multi_);
    thread_.join();
    curl_multi_cleanup(multi_);
    curl_share_cleanup(share_);
  }

  void cancelAll() {
    cancelled_ = true;
    curl_multi_wakeup(multi_);
  }
  bool isCancelled() const { return cancelled_.load(); }
  long stallTimeoutSeconds() const { return stallTimeoutSeconds_; }

  void add(const VISHTTPURLRequest& request, Completion completion) {
    auto transfer = std::make_unique<Transfer>();
    transfer->request = request;
    transfer->completion = std::move(completion);
    {
      std::lock_guard lock(mutex_);
      pending_.push_back(std::move(transfer));
    }
    curl_multi_wakeup(multi_);
  }

  long connectionsOpened() const { return connections_.load(); }

 private:
  void run() {
    while (true) {
      bool stopping = takePending();
      if (stopping) break;
      int running = 0;
      curl_multi_perform(multi_, &running);
      finishDone();
      curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
    }
    abortAll();
  }

  bool takePending() {
    std::deque<std::unique_ptr<Transfer>> taken;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return true;
      taken.swap(pending_);
    }
    if (cancelled_) {
      cancelActive();
      for (auto& transfer : taken) completeCancelled(*transfer);
      return false;
    }
    for (auto& transfer : taken) start(std::move(transfer));
    return false;
  }

  void cancelActive() {
    std::list<std::unique_ptr<Transfer>> active;
    active.swap(active_);
    for (auto& transfer : active) {
      curl_multi_remove_handle(multi_, transfer->easy);
      completeCancelled(*transfer);
    }
  }

  static void completeCancelled(Transfer& transfer) {
    transfer.completion(
        nullptr, std::nullopt,
        VISError::make(kCurlErrorDomain, CURLE_ABORTED_BY_CALLBACK, kCancelledText));
  }

  void start(std::unique_ptr<Transfer> transfer) {
    if (transfer->request.responseFile) {
      transfer->responseFd = createResponseFile(*transfer->request.responseFile);
      if (transfer->responseFd < 0) {
        int number = errno;
        transfer->completion(nullptr, std::nullopt,
                             VISError::make(VISError::kPosixDomain, number, std::strerror(number)));
        return;
      }
    }
    transfer->easy = curl_easy_init();
    CURL* easy = transfer->easy;
    curl_easy_setopt(easy, CURLOPT_URL, transfer->request.URL.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    if (stallTimeoutSeconds_ > 0) {
      // Less than one byte a second over the stall time: nothing has moved in either direction.
      curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
      curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, stallTimeoutSeconds_);
    }
    if (transfer->request.limits) configureLimits(easy, *transfer->request.limits);
    curl_easy_setopt(easy, CURLOPT_SHARE, share_);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->errorBuffer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, collectHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer.get());
    configureTLS(easy);
    transfer->headerList = buildHeaderList(transfer->request);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headerList);
    configureMethod(*transfer);
    curl_multi_add_handle(multi_, easy);
    active_.push_back(std::move(transfer));
  }

  void finishDone() {
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
      if (message->msg != CURLMSG_DONE) continue;
      Transfer* raw = nullptr;
      curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &raw);
      CURLcode result = message->data.result;
      curl_multi_remove_handle(multi_, message->easy_handle);
      std::unique_ptr<Transfer> transfer = release(raw);
      if (transfer) complete(*transfer, result);
    }
  }

  std::unique_ptr<Transfer> release(Transfer* raw) {
    for (auto it = active_.begin(); it != active_.end(); ++it) {
      if (it->get() != raw) continue;
      std::unique_ptr<Transfer> found = std::move(*it);
      active_.erase(it);
      return found;
    }
    return nullptr;
  }

  void complete(Transfer& transfer, CURLcode result) {
    long connects = 0;
    curl_easy_getinfo(transfer.easy, CURLINFO_NUM_CONNECTS, &connects);
    connections_ += connects;
    transfer.closeResponseFile();
    if (transfer.tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
      transfer.completion(nullptr, std::nullopt,
                          VISError::make(kCurlErrorDomain, CURLE_FILESIZE_EXCEEDED,
                                         "The answer is larger than " +
                                             std::to_string(transfer.request.limits->maxBytes) +
                                             " bytes"));
      return;
    }
    if (result != CURLE_OK) {
      std::string text =
          transfer.errorBuffer[0] ? transfer.errorBuffer : curl_easy_strerror(result);
      transfer.completion(nullptr, std::nullopt,
                          VISError::make(kCurlErrorDomain, static_cast<long>(result), text));
      return;
    }
    long status = 0;
    char* finalURL = nullptr;
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(transfer.easy, CURLINFO_EFFECTIVE_URL, &finalURL);
    std::shared_ptr<VISHTTPURLResponse> response;
    if (status > 0) {
      response = std::make_shared<VISHTTPURLResponse>(status, std::move(transfer.responseHeaders),
                                                      finalURL ? finalURL : transfer.request.URL);
    }
    std::optional<VISData> body;
    if (!transfer.request.responseFile) body = std::move(transfer.body);
    transfer.completion(response, std::move(body), std::nullopt);
  }

  void abortAll() {
    std::deque<std::unique_ptr<Transfer>> waiting;
    {
      std::lock_guard lock(mutex_);
      waiting.swap(pending_);
    }
    for (auto& transfer : active_) {
      curl_multi_remove_handle(multi_, transfer->easy);
      waiting.push_back(std::move(transfer));
    }
    active_.clear();
    for (auto& transfer : waiting) {
      transfer->completion(nullptr, std::nullopt,
                           VISError::make(kCurlErrorDomain, CURLE_ABORTED_BY_CALLBACK,
                                          "The HTTP session was closed"));
    }
  }

  long stallTimeoutSeconds_;
  CURLM* multi_ = nullptr;
  CURLSH* share_ = nullptr;
  std::mutex mutex_;
  bool stopping_ = false;
  std::deque<std::unique_ptr<Transfer>> pending_;
  std::list<std::unique_ptr<Transfer>> active_;
  std::atomic<long> connections_{0};
  std::atomic<bool> cancelled_{false};
  std::thread thread_;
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
    : worker_(std::make_unique<Worker>(stallTimeoutSeconds)) {}

VISHTTPSession::~VISHTTPSession() = default;

void VISHTTPSession::startTask(const VISHTTPURLRequest& request, Completion completion) {
  worker_->add(request, std::move(completion));
}

void VISHTTPSession::cancelAll() {
  worker_->cancelAll();
}

bool VISHTTPSession::isCancelled() const {
  return worker_->isCancelled();
}

long VISHTTPSession::stallTimeoutSeconds() const {
  return worker_->stallTimeoutSeconds();
}

long VISHTTPSession::connectionsOpened() const {
  return worker_->connectionsOpened();
}
