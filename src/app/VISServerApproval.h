#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/VISError.h"
#include "server/VISApprovedServers.h"

class VISLogging;
class VISNotificationManagers;

// Decides whether a login may talk to its server. A listed origin may; for any other the user is
// asked through a notification with "Allow" and "Deny", and "Allow" adds the origin to the
// user's list. The question blocks the calling thread (the login's, never the main thread) until
// it is answered, has gone unanswered for the answer time, or the agent quits.
class VISServerApproval {
 public:
  static constexpr std::chrono::seconds kAnswerTime{60};
  static constexpr const char* kAllowKey = "allow";
  static constexpr const char* kDenyKey = "deny";

  VISServerApproval(VISApprovedServers servers, std::shared_ptr<VISNotificationManagers> notifier,
                    std::shared_ptr<VISLogging> log,
                    std::chrono::milliseconds answerTime = kAnswerTime);

  // True when the server of the URL may be used; otherwise false with error 1005 and a log line
  // that names the origin and the file to add it to.
  [[nodiscard]] bool approve(const std::string& serverURL, const std::string& title,
                             VISError* error = nullptr);
  // Questions still open are answered "Deny" at once, and so is every later one.
  void cancelPendingQuestions();

  const VISApprovedServers& servers() const { return servers_; }

 private:
  bool ask(const std::string& origin, const std::string& title);
  [[nodiscard]] bool refuse(const std::string& origin, const std::string& reason, VISError* error);
  void logLine(const std::string& message, long indentation) const;

  VISApprovedServers servers_;
  std::shared_ptr<VISNotificationManagers> notifier_;
  std::shared_ptr<VISLogging> log_;
  std::chrono::milliseconds answerTime_;
  struct Question;
  std::mutex mutex_;
  bool cancelled_ = false;
  std::shared_ptr<Question> current_;
  // Allowing an origin and appending it happen one question at a time.
  std::mutex questionMutex_;
};
