#pragma once

#include <memory>
#include <vector>

#include "foundation/VISError.h"
#include "webservice/VISWebServiceCollaborators.h"

class VISWebService;

// Starts and stops the local web services, one per connection identity, and owns the objects
// all of them share (job manager, document manager).
class VISWebServiceManagers {
 public:
  virtual ~VISWebServiceManagers() = default;
  // Stops any running service of an equal identity, then starts a new one on a free port of the
  // identity's range.
  [[nodiscard]] virtual bool startWebService(std::shared_ptr<VISWebServiceIdentifier> identifier,
                                             std::shared_ptr<VISWebService>* into,
                                             VISError* error = nullptr) = 0;
  // Stops every running service of an equal identity. Callable from any thread, also from a
  // request handler of the service being stopped.
  virtual void stopWebService(std::shared_ptr<VISWebServiceIdentifier> identifier) = 0;
  virtual std::vector<std::shared_ptr<VISWebService>> webServices() const = 0;
  virtual std::shared_ptr<VISJobManagers> jobManager() const = 0;
  virtual std::shared_ptr<VISDocumentManagers> documentManager() const = 0;
  virtual const VISWebServiceCollaborators& collaborators() const = 0;
};
