#pragma once

#include <mutex>

#include "webservice/VISWebServiceManagers.h"

class VISWebServiceManager : public VISWebServiceManagers,
                             public std::enable_shared_from_this<VISWebServiceManager> {
 public:
  // Makes the manager and then its job manager (which is given the manager).
  static std::shared_ptr<VISWebServiceManager> create(VISWebServiceCollaborators collaborators);
  explicit VISWebServiceManager(VISWebServiceCollaborators collaborators);

  [[nodiscard]] bool startWebService(std::shared_ptr<VISWebServiceIdentifier> identifier,
                                     std::shared_ptr<VISWebService>* into,
                                     VISError* error = nullptr) override;
  void stopWebService(std::shared_ptr<VISWebServiceIdentifier> identifier) override;
  std::vector<std::shared_ptr<VISWebService>> webServices() const override;
  std::shared_ptr<VISJobManagers> jobManager() const override { return jobManager_; }
  std::shared_ptr<VISDocumentManagers> documentManager() const override {
    return collaborators_.documentManager;
  }
  const VISWebServiceCollaborators& collaborators() const override { return collaborators_; }

 private:
  VISWebServiceCollaborators collaborators_;
  std::shared_ptr<VISJobManagers> jobManager_;
  mutable std::recursive_mutex webServicesLock_;
  std::vector<std::shared_ptr<VISWebService>> webServices_;
};
