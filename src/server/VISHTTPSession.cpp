#include "server/VISHTTPSession.h"

#include <curl/curl.h>
#include <strings.h>

#include <atomic>
#include <cstdlib>
#include <deque>
#include <list>
#include <mutex>
#include <thread>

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
  char errorBuffer[CURL_ERROR_SIZE] = {};

  ~Transfer() {
    if (headerList) curl_slist_free_all(headerList);
    if (easy) curl_easy_cleanup(easy);
  }
};

size_t writeBody(char* data, size_t size, size_t count, void* user) {
  static_cast<Transfer*>(user)->body.append(data, size * count);
  return size * count;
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
  if (request.body && !hasHeader(request, "Content-Type")) {
    list = curl_slist_append(list, "Content-Type:");
  }
  return list;
}

void configureMethod(Transfer& transfer) {
  CURL* easy = transfer.easy;
  const VISHTTPURLRequest& request = transfer.request;
  if (request.body) {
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
    transfer.completion(response, std::move(transfer.body), std::nullopt);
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
