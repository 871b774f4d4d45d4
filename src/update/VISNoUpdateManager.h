#pragma once

#include "update/VISUpdateManagers.h"

// The update manager used while self-update is not available on this platform: it never starts
// an update and accepts every server's major version.
class VISNoUpdateManager : public VISUpdateManagers {
 public:
  bool update(std::shared_ptr<VISWebServiceIdentifier>,
              std::shared_ptr<VISOrviaLocalization>) override {
    return false;
  }
  bool checkMajorVersionCompatibility(std::shared_ptr<VISWebServiceIdentifier>,
                                      std::shared_ptr<VISOrviaLocalization>,
                                      VISError* = nullptr) override {
    return true;
  }
};
