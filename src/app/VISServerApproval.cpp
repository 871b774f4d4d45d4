#include "app/VISServerApproval.h"

#include <condition_variable>
#include <optional>
#include <utility>

#include "foundation/VISErrors.h"
#include "foundation/VISLogging.h"
#include "foundation/VISNotificationManagers.h"

namespace {}  // namespace

// One question, shared with the notifier's callback, which may come after the approval is gone.
struct VISServerApproval::Question {
  std::mutex mutex;
  std::condition_variable changed;
  bool answered = false;
  bool cancelled = false;
  std::optional<std::string> key;
};

VISServerApproval::VISServerApproval(VISApprovedServers servers,
                                     std::shared_ptr<VISNotificationManagers> notifier,
                                     std::shared_ptr<VISLogging> log,
                                     std::chrono::milliseconds answerTime)
    : servers_(std::move(servers)),
      notifier_(std::move(notifier)),
      log_(std::move(log)),
      answerTime_(answerTime) {}

void VISServerApproval::logLine(const std::string& message, long indentation) const {
  if (log_) log_->writeLogEntry(message, indentation);
}

bool VISServerApproval::approve(const std::string& serverURL, const std::string& title,
                                VISError* error) {
  std::optional<std::string> origin = VISApprovedServers::originOf(serverURL);
  if (!origin) {
    logLine("Login refused: the server URL " + serverURL + " does not name an http(s) server", 1);
    return VISErrors::fail(error, VISErrorBadRequest,
                           "The server URL does not name an http(s) server");
  }
  std::lock_guard question(questionMutex_);
  if (servers_.isApproved(*origin)) return true;
  logLine("The server " + *origin + " is not an approved server: asking the user", 1);
  if (!ask(*origin, title)) return refuse(*origin, "the user did not allow it", error);
  VISError appendError;
  if (!servers_.addToUserFile(*origin, &appendError)) {
    logLine("The approval of " + *origin + " could not be saved in " +
                servers_.userFile().string() + ": " + appendError.description,
            1);
  } else {
    logLine("The user allowed the server " + *origin + "; it was added to " +
                servers_.userFile().string(),
            1);
  }
  return true;
}

bool VISServerApproval::ask(const std::string& origin, const std::string& title) {
  if (!notifier_) return false;
  auto question = std::make_shared<Question>();
  {
    std::lock_guard lock(mutex_);
    if (cancelled_) return false;
    current_ = question;
  }
  notifier_->ask("Connect Orvia Desktop Agent to " + origin + "?", title,
                 {kAllowKey, "Allow", kDenyKey, "Deny"}, answerTime_,
                 [question](std::optional<std::string> key) {
                   std::lock_guard lock(question->mutex);
                   question->answered = true;
                   question->key = std::move(key);
                   question->changed.notify_all();
                 });
  bool allowed = false;
  {
    std::unique_lock lock(question->mutex);
    // The notifier answers once the answer time is over; the margin only guards against one
    // that never does.
    question->changed.wait_for(lock, answerTime_ + std::chrono::seconds(5),
                               [&] { return question->answered || question->cancelled; });
    allowed = !question->cancelled && question->answered && question->key == kAllowKey;
  }
  std::lock_guard lock(mutex_);
  current_.reset();
  return allowed;
}

bool VISServerApproval::refuse(const std::string& origin, const std::string& reason,
                               VISError* error) {
  logLine("Login refused: nothing is sent to " + origin + ", which is not an approved server (" +
              reason + "). To approve it, add the line " + origin + " to " +
              servers_.userFile().string(),
          1);
  return VISErrors::fail(error, VISErrorBadRequest,
                         "The server " + origin + " is not an approved server");
}

void VISServerApproval::cancelPendingQuestions() {
  std::shared_ptr<Question> question;
  {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    question = current_;
  }
  if (!question) return;
  std::lock_guard lock(question->mutex);
  question->cancelled = true;
  question->changed.notify_all();
}
