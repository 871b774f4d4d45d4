#pragma once

#include <memory>

#include "foundation/VISError.h"

class VISWebServiceIdentifier;
class VISOrviaLocalization;

// Decides at every login whether the agent updates itself and whether its major version suits
// the server.
class VISUpdateManagers {
 public:
  virtual ~VISUpdateManagers() = default;
  // True only when an update has been started and the agent is about to be replaced; the login
  // then ends without a web service.
  virtual bool update(std::shared_ptr<VISWebServiceIdentifier> identifier,
                      std::shared_ptr<VISOrviaLocalization> localization) = 0;
  // False when the server requires another major version (the user has been warned).
  [[nodiscard]] virtual bool checkMajorVersionCompatibility(
      std::shared_ptr<VISWebServiceIdentifier> identifier,
      std::shared_ptr<VISOrviaLocalization> localization, VISError* error = nullptr) = 0;
};
