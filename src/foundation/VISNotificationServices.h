#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/VISError.h"
#include "foundation/VISNotification.h"

class VISLogging;

// The desktop's notification service as the notification manager uses it: it shows a
// notification (in place of one still shown), takes it away, and reports the clicks on them.
// Callable from any thread.
class VISNotificationServices {
 public:
  // The service's id of the notification clicked and the key of the action.
  using ActionHandler = std::function<void(uint32_t serverId, const std::string& actionKey)>;

  // The platform's service (the platform's sources provide it). busAddress names the session
  // bus; none takes the user's session bus, an empty one means no bus. A service that cannot be
  // reached is logged once into log and is not available.
  static std::shared_ptr<VISNotificationServices> make(const std::optional<std::string>& busAddress,
                                                       std::shared_ptr<VISLogging> log);

  virtual ~VISNotificationServices() = default;
  // Whether there is a connection to reach a service by; without one nothing can be shown.
  virtual bool available() const = 0;
  // Shows the notification for displayTime in place of replacesId (0: a new one); the service's
  // id of it in serverId. False, with the reason, when the service does not take it.
  [[nodiscard]] virtual bool notify(const VISNotification& notification, uint32_t replacesId,
                                    std::chrono::milliseconds displayTime, uint32_t* serverId,
                                    VISError* error = nullptr) = 0;
  // Takes the notification away; nothing is reported back.
  virtual void close(uint32_t serverId) = 0;
  // Replaces the handler of the clicks; once this returns, the previous one no longer runs.
  virtual void setActionHandler(ActionHandler handler) = 0;
};
