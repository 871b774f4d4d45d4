#pragma once

#include <memory>
#include <optional>

#include "foundation/VISError.h"
#include "foundation/VISTypes.h"
#include "server/VISHTTPURLRequest.h"
#include "server/VISHTTPURLResponse.h"

// The process-wide HTTP session on libcurl. A call runs on its caller's thread, with no
// hand-over to another thread and back: it borrows an idle transfer handle of the request's
// server (scheme, host and port) from the session's pool, or makes one, and gives it back after
// the answer, so the next call to that server reuses the handle and its open connection. The
// handles belong to the session and go with it; DNS answers and TLS sessions are shared by all
// of them. A reused connection that the server has closed fails at once and a GET is sent
// again, once, on a fresh connection. The server certificate is always verified (SSL_CERT_FILE
// and SSL_CERT_DIR name the trust store when set). There is no limit on a whole call to the
// Orvia server: a large document may take as long as it needs while its bytes keep moving. A
// transfer on which less than one byte a second has moved over the stall time fails with curl's
// time-out; the process's session takes that time from ORVIA_AGENT_STALL_SECONDS when it holds
// a positive number. A request with limits (an outside address) has those as well.
class VISHTTPSession {
 public:
  static constexpr const char* kCurlErrorDomain = "libcurl";
  static constexpr const char* kStallTimeEnvironmentVariable = "ORVIA_AGENT_STALL_SECONDS";
  static constexpr const char* kCancelledText =
      "The call was cancelled because the agent is quitting";
  static constexpr long kConnectTimeoutSeconds = 30;
  static constexpr long kDefaultStallTimeoutSeconds = 30;
  static constexpr long kNoStallTimeout = 0;

  // A transport error (domain "libcurl", curl's code and text, or the file system's error for
  // the answer's file), or the answer with its body (none when it went to a file).
  struct Outcome {
    std::shared_ptr<VISHTTPURLResponse> response;
    std::optional<VISData> body;
    std::optional<VISError> transportError;
  };

  static std::shared_ptr<VISHTTPSession> sharedInstance();
  // ORVIA_AGENT_STALL_SECONDS when it holds a positive number, else the default.
  static long stallTimeoutFromEnvironment();

  explicit VISHTTPSession(long stallTimeoutSeconds = kDefaultStallTimeoutSeconds);
  ~VISHTTPSession();
  VISHTTPSession(const VISHTTPSession&) = delete;
  VISHTTPSession& operator=(const VISHTTPSession&) = delete;

  // Sends the request on the calling thread and returns when the answer is in. Any number of
  // threads may call at once; each uses a handle of its own.
  Outcome perform(const VISHTTPURLRequest& request);

  // Ends every call in flight at once, and every later one before it is sent, with the error
  // CURLE_ABORTED_BY_CALLBACK: the agent is quitting.
  void cancelAll();
  bool isCancelled() const;
  long stallTimeoutSeconds() const;

  // Connections opened so far (for tests and the benchmark: reuse keeps it small).
  long connectionsOpened() const;

 private:
  class Pool;
  std::unique_ptr<Pool> pool_;
};
