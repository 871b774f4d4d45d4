#pragma once

#include <optional>
#include <string>
#include <vector>

// One notification as handed to the notification service.
struct VISNotification {
  std::string informativeText;
  std::string title;
  // The manager's fixed identifier of the type; none for a notification that stacks.
  std::optional<std::string> identifier;
  // Alternating action keys and labels; the key "default" stands for a click on the notification.
  std::vector<std::string> actions;
  long type = 0;
};
