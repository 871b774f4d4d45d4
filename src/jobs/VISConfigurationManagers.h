#pragma once

#include <memory>

#include "foundation/VISError.h"

class VISOrviaCommunications;
class VISOrviaConfigurations;

// The per-connection settings read from the server.
class VISConfigurationManagers {
 public:
  virtual ~VISConfigurationManagers() = default;
  // The connection's configuration (made with its defaults when there is none yet). A missing
  // connection fails with 1000.
  virtual bool getConfiguration(const std::shared_ptr<VISOrviaCommunications>& connection,
                                std::shared_ptr<VISOrviaConfigurations>* into,
                                VISError* error = nullptr) = 0;
};
