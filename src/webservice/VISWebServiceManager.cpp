#include "webservice/VISWebServiceManager.h"

#include <algorithm>

#include "foundation/VISErrors.h"
#include "foundation/VISLogging.h"
#include "foundation/VISPointerHelpers.h"
#include "foundation/VISSecretMasking.h"
#include "jobs/VISJobsRegistration.h"
#include "server/VISAutomationManagerCommunication.h"
#include "server/VISWebServiceIdentifier.h"
#include "webservice/VISNetworkViews.h"
#include "webservice/VISWebJsonResponsePayload.h"
#include "webservice/VISWebService.h"

std::shared_ptr<VISWebServiceManager> VISWebServiceManager::create(
    VISWebServiceCollaborators collaborators) {
  auto manager = std::make_shared<VISWebServiceManager>(std::move(collaborators));
  if (manager->collaborators_.jobManager) {
    manager->jobManager_ = manager->collaborators_.jobManager(manager);
  }
  return manager;
}

VISWebServiceManager::VISWebServiceManager(VISWebServiceCollaborators collaborators)
    : collaborators_(std::move(collaborators)) {
  if (!collaborators_.communications) {
    collaborators_.communications = VISAutomationManagerCommunication::factory();
  }
  // The request processor reads the payloads and writes the answers by class.
  VISJobsRegistration::registerClasses();
  VISWebJsonResponsePayload::registerClasses();
}

bool VISWebServiceManager::startWebService(std::shared_ptr<VISWebServiceIdentifier> identifier,
                                           std::shared_ptr<VISWebService>* into, VISError* error) {
  if (!identifier) {
    return VISErrors::fail(error, VISErrorMissingValue, "Web service identifier was nil");
  }
  // The old service's port is closed before the new one opens. Logins run on the main thread,
  // so two starts for one identity never overlap.
  stopWebService(identifier);
  auto service = std::make_shared<VISWebService>(identifier, shared_from_this(), collaborators_);
  if (!service->start(error)) return false;
  {
    std::lock_guard<std::recursive_mutex> guard(webServicesLock_);
    webServices_.push_back(service);
  }
  VISPointerHelpers::set(into, service);
  if (collaborators_.networkView) {
    collaborators_.networkView->addListener(std::to_string(service->port()), service->scheme());
  }
  return true;
}

void VISWebServiceManager::stopWebService(std::shared_ptr<VISWebServiceIdentifier> identifier) {
  if (!identifier) return;
  std::vector<std::shared_ptr<VISWebService>> stopped;
  {
    std::lock_guard<std::recursive_mutex> guard(webServicesLock_);
    for (const auto& service : webServices_) {
      if (service->identifier()->isEqual(*identifier)) stopped.push_back(service);
    }
    std::erase_if(webServices_, [&](const auto& service) {
      return std::find(stopped.begin(), stopped.end(), service) != stopped.end();
    });
  }
  // Shut down outside the list's lock: closing a server waits for its running requests, and one
  // of them may be a LOGOUT that is itself stopping its service.
  for (const auto& service : stopped) {
    std::string masked = VISSecretMasking::maskSessionId(service->identifier()->sessionId());
    uint16_t port = service->port();
    if (collaborators_.networkView) {
      collaborators_.networkView->removeListener(std::to_string(port));
    }
    if (collaborators_.log) {
      collaborators_.log->writeLogEntry(
          "Stopping service on port " + std::to_string(port) + " for session ID " + masked, 1,
          service->logIdentifier());
    }
    service->shutdown();
    if (collaborators_.log) {
      collaborators_.log->writeLogEntry("STOPPED WEB SERVER FOR session ID " + masked, 0,
                                        service->logIdentifier());
    }
  }
}

std::vector<std::shared_ptr<VISWebService>> VISWebServiceManager::webServices() const {
  std::lock_guard<std::recursive_mutex> guard(webServicesLock_);
  return webServices_;
}
