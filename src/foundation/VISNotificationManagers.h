#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The numbers callers pass as the type of a notification.
enum VISNotificationType : long {
  VISNotificationTypeInformation = 0,
  VISNotificationTypeWarning = 1,
  VISNotificationTypeError = 2,
  VISNotificationTypePermission = 3,
};

// Desktop notifications. Types 0, 1 and 3 have one fixed identifier each, so a new one replaces
// the one still shown; errors (2) stack. Callable from any thread; never fails towards the caller
// (without a notification service the notification is dropped).
class VISNotificationManagers {
 public:
  virtual ~VISNotificationManagers() = default;
  // A missing text shows nothing.
  virtual void show(const std::optional<std::string>& text, const std::string& title,
                    long type) = 0;
  // Run on the main thread when the user clicks the permission notification or its button.
  virtual void setPermissionApprovalHandler(std::function<void()> handler) = 0;

  // Called once with the key of the button the user chose; none when the notification went
  // unanswered for the wait or could not be shown.
  using Answer = std::function<void(std::optional<std::string> actionKey)>;
  // A question with buttons (alternating action keys and labels), shown until it is answered or
  // for the wait at most. Without a notification service there is nobody to ask: none at once.
  virtual void ask(const std::string& text, const std::string& title,
                   const std::vector<std::string>& actions, std::chrono::milliseconds wait,
                   Answer answer) {
    (void)text, (void)title, (void)actions, (void)wait;
    if (answer) answer(std::nullopt);
  }
};
