#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "foundation/VISError.h"
#include "foundation/VISTypes.h"
#include "server/VISHTTPURLRequest.h"
#include "server/VISHTTPURLResponse.h"

// The process-wide HTTP session on libcurl: one worker thread drives a multi handle whose
// connection cache, DNS cache and TLS sessions are shared by every transfer, so calls to the
// same server reuse their connections. Completions run on that worker thread, never on the
// thread that started the task. The server certificate is always verified (SSL_CERT_FILE and
// SSL_CERT_DIR name the trust store when set). There is no limit on a whole transfer: a large
// document may take as long as it needs while its bytes keep moving. A transfer on which less
// than one byte a second has moved over the stall time fails with curl's time-out; the process's
// session takes that time from ORVIA_AGENT_STALL_SECONDS when it holds a positive number.
class VISHTTPSession {
 public:
  static constexpr const char* kCurlErrorDomain = "libcurl";
  static constexpr const char* kStallTimeEnvironmentVariable = "ORVIA_AGENT_STALL_SECONDS";
  static constexpr const char* kCancelledText =
      "The call was cancelled because the agent is quitting";
  static constexpr long kConnectTimeoutSeconds = 30;
  static constexpr long kDefaultStallTimeoutSeconds = 30;
  static constexpr long kNoStallTimeout = 0;

  // Transport error (domain "libcurl", curl's code and text) or the answer with its body.
  using Completion =
      std::function<void(std::shared_ptr<VISHTTPURLResponse> response, std::optional<VISData> body,
                         std::optional<VISError> transportError)>;

  static std::shared_ptr<VISHTTPSession> sharedInstance();
  // ORVIA_AGENT_STALL_SECONDS when it holds a positive number, else the default.
  static long stallTimeoutFromEnvironment();

  explicit VISHTTPSession(long stallTimeoutSeconds = kDefaultStallTimeoutSeconds);
  ~VISHTTPSession();
  VISHTTPSession(const VISHTTPSession&) = delete;
  VISHTTPSession& operator=(const VISHTTPSession&) = delete;

  // Queues the transfer; `completion` runs once on the session's thread.
  void startTask(const VISHTTPURLRequest& request, Completion completion);

  // Ends every transfer in flight or queued at once, and every later one as soon as it is
  // started, with the error CURLE_ABORTED_BY_CALLBACK: the agent is quitting.
  void cancelAll();
  bool isCancelled() const;
  long stallTimeoutSeconds() const;

  // Connections opened so far (for tests and the benchmark: reuse keeps it small).
  long connectionsOpened() const;

 private:
  class Worker;
  std::unique_ptr<Worker> worker_;
};
