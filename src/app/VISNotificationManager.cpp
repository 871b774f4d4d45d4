/*
 * Shows notifications through the platform's service, replaces earlier ones of the same kind and
 * closes them when their time is up. A plain notification goes from show through notify to
 * closeLater, whose timer ends in removeShown; a question goes through ask and ends in
 * answerQuestion by click, timeout or destruction. Clicks come in through actionInvoked, which
 * tries open questions first. notifyMutex_ puts the service's notify calls in a row and is taken
 * before mutex_, which guards the maps and is released before callbacks run.
 */
#include "app/VISNotificationManager.h"

#include <utility>
#include <vector>

#include "foundation/VISLogging.h"
#include "foundation/VISSystemWrappers.h"

namespace {

// Only a handful of clicks can be waiting for their question.
constexpr std::size_t kEarlyActionLimit = 16;

// Stands in for a UUID without system wrappers; the kind keeps the three ids apart, as in
// "orvia-warning".
std::string fallbackId(const char* kind) {
  return std::string("orvia-") + kind;
}

}  // namespace

VISNotificationManager::VISNotificationManager(std::shared_ptr<VISSystemWrappers> system,
                                               std::shared_ptr<VISMainThread> mainThread,
                                               std::shared_ptr<VISLogging> log,
                                               std::optional<std::string> busAddress)
    : VISNotificationManager(system, mainThread, log,
                             VISNotificationServices::make(busAddress, log)) {}

VISNotificationManager::VISNotificationManager(std::shared_ptr<VISSystemWrappers> system,
                                               std::shared_ptr<VISMainThread> mainThread,
                                               std::shared_ptr<VISLogging> log,
                                               std::shared_ptr<VISNotificationServices> service)
    : system_(std::move(system)),
      mainThread_(std::move(mainThread)),
      log_(std::move(log)),
      service_(std::move(service)) {
  // Each id stays the same for the manager's life, which is what lets a later notification of that
  // type find the one it replaces.
  infoNotificationId_ = system_ ? system_->UUID() : fallbackId("information");
  warningNotificationId_ = system_ ? system_->UUID() : fallbackId("warning");
  permissionsNotificationId_ = system_ ? system_->UUID() : fallbackId("permission");
  if (service_) {
    // The handler holds a plain this pointer, so the destructor has to unset it before anything
    // else.
    service_->setActionHandler([this](uint32_t serverId, const std::string& actionKey) {
      actionInvoked(serverId, actionKey);
    });
  }
}

VISNotificationManager::~VISNotificationManager() {
  if (service_) service_->setActionHandler(nullptr);
  std::vector<VISMainThread::TimerId> timers;
  {
    std::lock_guard lock(mutex_);
    // Covers both the notifications with an identifier and the stacked ones, as the scheduled
    // tasks hold a plain this pointer too.
    for (const auto& [identifier, shown] : shownByIdentifier_) timers.push_back(shown.closeTimer);
    for (VISMainThread::TimerId timer : pendingTimers_) timers.push_back(timer);
  }
  std::vector<Answer> unanswered;
  {
    std::lock_guard lock(mutex_);
    for (auto& [id, question] : questions_) {
      timers.push_back(question.timer);
      unanswered.push_back(std::move(question.answer));
    }
    questions_.clear();
  }
  if (mainThread_) {
    for (VISMainThread::TimerId timer : timers) mainThread_->cancelTimer(timer);
  }
  // Everyone still waiting gets an empty answer, so each registered question is answered exactly
  // once. This runs after the lock is released.
  for (Answer& answer : unanswered) answer(std::nullopt);
}

void VISNotificationManager::logLine(const std::string& message) const {
  if (log_) log_->writeLogEntry(message, 1);
}

std::chrono::milliseconds VISNotificationManager::displayTime(long type) {
  // Errors stay for 20 seconds; the other types, unknown ones included, for 5.
  return type == VISNotificationTypeError ? kErrorDisplayTime : kShortDisplayTime;
}

std::optional<VISNotification> VISNotificationManager::createNotification(
    const std::optional<std::string>& text, const std::string& title, long type) const {
  // Missing text means nothing to show, whereas an empty string still makes a notification.
  if (!text) return std::nullopt;
  VISNotification notification;
  notification.informativeText = *text;
  notification.title = title;
  notification.type = type;
  switch (type) {
    case VISNotificationTypeInformation:
      notification.identifier = infoNotificationId_;
      break;
    case VISNotificationTypeWarning:
      notification.identifier = warningNotificationId_;
      break;
    case VISNotificationTypePermission:
      notification.identifier = permissionsNotificationId_;
      // Actions are listed as pairs, the key first and then its label.
      notification.actions = {"default", kApproveLabel};
      break;
    default:  // errors and unknown types stack
      break;
  }
  return notification;
}

void VISNotificationManager::show(const std::optional<std::string>& text, const std::string& title,
                                  long type) {
  std::optional<VISNotification> notification = createNotification(text, title, type);
  if (notification) show(*notification, type);
}

void VISNotificationManager::show(const VISNotification& notification, long type) {
  if (!hasBus()) return;
  // One Notify at a time, so that a second notification of a type always replaces the first.
  std::lock_guard serial(notifyMutex_);
  uint32_t replacesId = 0;
  if (notification.identifier) {
    std::lock_guard lock(mutex_);
    auto shown = shownByIdentifier_.find(*notification.identifier);
    // If a warning is on show with server id 7, the next warning passes 7 and takes its place; 0
    // asks for a new notification.
    if (shown != shownByIdentifier_.end()) replacesId = shown->second.serverId;
  }
  uint32_t serverId = 0;
  if (!notify(notification, replacesId, &serverId)) return;
  closeLater(notification.identifier, serverId, type);
}

bool VISNotificationManager::notify(const VISNotification& notification, uint32_t replacesId,
                                    uint32_t* serverId) {
  VISError error;
  if (!service_->notify(notification, replacesId, displayTime(notification.type), serverId,
                        &error)) {
    // exchange returns the earlier value, so only the first of a run of failures is logged; the
    // next success re-arms the message.
    bool first = !serviceFailing_.exchange(true);
    if (first) {
      logLine("Notification dropped: " + (error.description.empty()
                                              ? std::string("no notification service")
                                              : error.description));
    }
    return false;
  }
  serviceFailing_ = false;
  return true;
}

void VISNotificationManager::closeLater(const std::optional<std::string>& identifier,
                                        uint32_t serverId, long type) {
  // Without a main thread there is no timed removal, but the server id is still recorded so that
  // the next notification can replace this one.
  if (!mainThread_) {
    if (identifier) {
      std::lock_guard lock(mutex_);
      shownByIdentifier_[*identifier].serverId = serverId;
    }
    return;
  }
  VISMainThread::TimerId previous = 0;
  if (identifier) {
    std::lock_guard lock(mutex_);
    Shown& shown = shownByIdentifier_[*identifier];
    previous = shown.closeTimer;
    // The new server id is entered with timer 0 before scheduling, so a removal that runs at once
    // finds the matching entry.
    shown = Shown{serverId, 0};
  }
  // The replaced notification's removal would take the new one away early.
  if (previous) mainThread_->cancelTimer(previous);
  // Shared between this call and the task, because the timer's id is known only after the task has
  // been created.
  auto task = std::make_shared<VISMainThread::TimerId>(0);
  VISMainThread::TimerId timer =
      mainThread_->scheduleOnce(displayTime(type), [this, identifier, serverId, task] {
        // The id is stored below under the lock, on the showing thread, maybe after this runs.
        VISMainThread::TimerId id = 0;
        {
          std::lock_guard lock(mutex_);
          id = *task;
        }
        removeShown(identifier, serverId, id);
      });
  std::lock_guard lock(mutex_);
  *task = timer;
  if (identifier) {
    Shown& shown = shownByIdentifier_[*identifier];
    // The timer is attached only if the entry still belongs to this notification. If the removal
    // has already run, the lookup makes an empty entry with server id 0, which replaces nothing
    // later.
    if (shown.serverId == serverId) shown.closeTimer = timer;
  } else {
    pendingTimers_.insert(timer);
  }
}

void VISNotificationManager::removeShown(const std::optional<std::string>& identifier,
                                         uint32_t serverId, VISMainThread::TimerId timer) {
  {
    std::lock_guard lock(mutex_);
    pendingTimers_.erase(timer);
    if (identifier) {
      auto shown = shownByIdentifier_.find(*identifier);
      // Forgets the entry only if it still names this notification; a newer one under the same
      // identifier keeps its record.
      if (shown != shownByIdentifier_.end() && shown->second.serverId == serverId) {
        shownByIdentifier_.erase(shown);
      }
    }
  }
  close(serverId);
}

void VISNotificationManager::close(uint32_t serverId) {
  // 0 stands for no notification.
  if (!service_ || serverId == 0) return;
  service_->close(serverId);
}

void VISNotificationManager::setPermissionApprovalHandler(std::function<void()> handler) {
  std::lock_guard lock(mutex_);
  permissionApprovalHandler_ = std::move(handler);
}

void VISNotificationManager::ask(const std::string& text, const std::string& title,
                                 const std::vector<std::string>& actions,
                                 std::chrono::milliseconds wait, Answer answer) {
  if (!answer) return;
  VISNotification notification;
  notification.informativeText = text;
  notification.title = title;
  notification.actions = actions;
  uint32_t serverId = 0;
  VISError error;
  bool shown = false;
  if (hasBus()) {
    std::lock_guard serial(notifyMutex_);
    // The 0 means a question replaces nothing, so several can be open side by side. The wait
    // serves as the display time here and as the timeout below.
    shown = service_->notify(notification, 0, wait, &serverId, &error);
  }
  if (!shown) {
    logLine("Question not shown: " + (error.description.empty()
                                          ? std::string("no notification service")
                                          : error.description));
    // The caller hears at once that nobody will be asked, instead of waiting for the timeout.
    answer(std::nullopt);
    return;
  }
  std::optional<std::string> early;
  {
    // Looking for an early click and registering the question happen under one lock, so a click is
    // found either here or by answerQuestion and cannot fall between the two.
    std::lock_guard lock(mutex_);
    auto clicked = earlyActions_.find(serverId);
    if (clicked != earlyActions_.end()) {
      early = clicked->second;
      earlyActions_.erase(clicked);
    } else {
      // answer is moved only on this branch; the early branch still needs it below.
      questions_[serverId].answer = std::move(answer);
    }
  }
  if (early) {
    close(serverId);
    answer(early);
    return;
  }
  // Without a main thread the question has no timeout and stays open until a click or the
  // destructor answers it.
  if (!mainThread_) return;
  VISMainThread::TimerId timer =
      mainThread_->scheduleOnce(wait, [this, serverId] { answerQuestion(serverId, std::nullopt); });
  std::lock_guard lock(mutex_);
  // The question may have been answered while its timer was being scheduled; the timer then has no
  // purpose and is cancelled.
  auto open = questions_.find(serverId);
  if (open != questions_.end()) {
    open->second.timer = timer;
  } else {
    mainThread_->cancelTimer(timer);
  }
}

bool VISNotificationManager::answerQuestion(uint32_t serverId, std::optional<std::string> key) {
  Question question;
  {
    std::lock_guard lock(mutex_);
    auto open = questions_.find(serverId);
    if (open == questions_.end()) return false;
    question = std::move(open->second);
    // Taking the question out under the lock decides a race between click and timeout: the first
    // one finds it, the second gets false.
    questions_.erase(open);
  }
  // Timer 0 means the click came before ask stored the id; ask then cancels the timer itself.
  if (question.timer && mainThread_) mainThread_->cancelTimer(question.timer);
  // Answered or not, the question has had its time.
  close(serverId);
  // Called without mutex_, so the answer may show or ask something again.
  question.answer(std::move(key));
  return true;
}

// A click is tried as the answer to an open question, then as a click on the permission
// notification now on show. Any other click is held for a question still being registered; since
// clicks on unrelated notifications land there too, the store is limited, and when it is full the
// entry with the lowest server id goes.
void VISNotificationManager::actionInvoked(uint32_t serverId, const std::string& actionKey) {
  if (answerQuestion(serverId, actionKey)) return;
  std::function<void()> handler;
  {
    std::lock_guard lock(mutex_);
    auto shown = shownByIdentifier_.find(permissionsNotificationId_);
    if (shown == shownByIdentifier_.end() || shown->second.serverId != serverId) {
      // The question this click answers may still be on its way in.
      if (earlyActions_.size() >= kEarlyActionLimit) earlyActions_.erase(earlyActions_.begin());
      earlyActions_[serverId] = actionKey;
      return;
    }
    // Copied under the lock so that it can run without it, even if the handler is replaced
    // meanwhile.
    handler = permissionApprovalHandler_;
  }
  if (!handler) return;
  // Approval runs on the main thread where there is one, otherwise directly on the thread that
  // reported the click.
  if (mainThread_) {
    mainThread_->post(handler);
  } else {
    handler();
  }
}
