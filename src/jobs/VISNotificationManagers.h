#pragma once

#include <optional>
#include <string>

// Notification types as callers pass them.
enum : long {
  VISNotificationTypeInformation = 0,
  VISNotificationTypeWarning = 1,
  VISNotificationTypeError = 2,
  VISNotificationTypePermission = 3,
};

// Shows desktop notifications; callable from any thread. A missing text shows nothing.
class VISNotificationManagers {
 public:
  virtual ~VISNotificationManagers() = default;
  virtual void show(const std::optional<std::string>& text, const std::string& title,
                    long type) = 0;
};
