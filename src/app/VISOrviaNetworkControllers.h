#pragma once

#include <cstddef>
#include <memory>
#include <string>

class VISOrviaNetworkInfo;

// The tracked ports behind the support-mode network table (implemented by the shell). Every
// change is queued to the main thread.
class VISOrviaNetworkControllers {
 public:
  virtual ~VISOrviaNetworkControllers() = default;
  virtual void addListenerToPort(const std::string& port,
                                 std::shared_ptr<VISOrviaNetworkInfo> networkInfo) = 0;
  virtual void removeListenerForPort(const std::string& port) = 0;
  // Replaces the record only for a tracked port.
  virtual void updateListenerForPort(const std::string& port,
                                     std::shared_ptr<VISOrviaNetworkInfo> networkInfo) = 0;
  virtual std::size_t numberOfTrackedPorts() const = 0;
};
