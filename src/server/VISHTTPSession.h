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
// SSL_CERT_DIR name the trust store when set). The only time-out is the connect time-out: a
// server may take as long as it needs to store a large document. A stall time (a transfer on
// which nothing has moved for that long fails) can be given; none is the default.
class VISHTTPSession {
 public:
  static constexpr const char* kCurlErrorDomain = "libcurl";
  static constexpr long kConnectTimeoutSeconds = 30;
  static constexpr long kNoStallTimeout = 0;

  // Transport error (domain "libcurl", curl's code and text) or the answer with its body.
  using Completion =
      std::function<void(std::shared_ptr<VISHTTPURLResponse> response, std::optional<VISData> body,
                         std::optional<VISError> transportError)>;

  static std::shared_ptr<VISHTTPSession> sharedInstance();

  explicit VISHTTPSession(long stallTimeoutSeconds = kNoStallTimeout);
  ~VISHTTPSession();
  VISHTTPSession(const VISHTTPSession&) = delete;
  VISHTTPSession& operator=(const VISHTTPSession&) = delete;

  // Queues the transfer; `completion` runs once on the session's thread.
  void startTask(const VISHTTPURLRequest& request, Completion completion);

  // Connections opened so far (for tests and the benchmark: reuse keeps it small).
  long connectionsOpened() const;

 private:
  class Worker;
  std::unique_ptr<Worker> worker_;
};
