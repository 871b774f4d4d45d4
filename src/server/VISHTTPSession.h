#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "foundation/VISError.h"
#include "foundation/VISTypes.h"
#include "server/VISHTTPURLRequest.h"
#include "server/VISHTTPURLResponse.h"

// The process-wide HTTP session on libcurl. Queued tasks (uploads, downloads) run on one worker
// thread that drives a multi handle, and their completions run there, never on the thread that
// started them. Blocking calls run on their caller's thread with a handle of that thread, so a
// call costs no hand-over between threads; each thread reuses its connections to the server.
// DNS and TLS sessions are shared by all transfers. The server certificate is always verified
// (SSL_CERT_FILE and SSL_CERT_DIR name the trust store when set). The only time-out is the connect
// time-out: a server may take as long as it needs to store a large document. A stall time (a
// transfer on which nothing has moved for that long fails) can be given; none is the default.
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
  // Runs the transfer on the calling thread and returns after `completion` ran there. Each
  // thread reuses its own connections between calls; DNS and TLS sessions are shared.
  void performTask(const VISHTTPURLRequest& request, Completion completion);

  // Connections opened so far (for tests and the benchmark: reuse keeps it small).
  long connectionsOpened() const;

 private:
  class Worker;
  std::unique_ptr<Worker> worker_;
};
