#pragma once

#include <memory>

#include "foundation/VISError.h"

class VISGlobalConfiguration;
class VISOrviaCommunications;
class VISOrviaConfigurations;

// The per-connection settings and the agent-wide settings read from the server.
class VISConfigurationManagers {
 public:
  virtual ~VISConfigurationManagers() = default;
  // The connection's configuration (made with its defaults when there is none yet), keyed by
  // the client's uniqueName. A missing connection fails with 1000 "Connection must have a
  // value".
  [[nodiscard]] virtual bool getConfiguration(
      const std::shared_ptr<VISOrviaCommunications>& connection,
      std::shared_ptr<VISOrviaConfigurations>* into, VISError* error = nullptr) = 0;
  // AM_ASGT, then the connection's and the global settings reset, filled and logged.
  [[nodiscard]] virtual bool updateConfiguration(
      const std::shared_ptr<VISOrviaCommunications>& connection, VISError* error = nullptr) = 0;
  virtual std::shared_ptr<VISGlobalConfiguration> globalConfiguration() const = 0;
};
