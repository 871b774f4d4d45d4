#pragma once

#include <memory>
#include <optional>
#include <string>

#include "foundation/VISError.h"

class VISDocumentManagerItem;
class VISDocumentManagerNotifications;

// Watches the window list for documents opened for editing (used by the document job).
class VISDocumentManagers {
 public:
  virtual ~VISDocumentManagers() = default;
  // 180 seconds: a pending document whose window does not appear within it times out.
  virtual long documentTimeoutDuration() const = 0;
  // Picks "<name> (ODA-nnnn)" not in use, files a new Pending item for the owner and starts the
  // ticks. Fails with 1000 for no name, no owner or when every counter is taken.
  virtual bool registerUniquelyNamedDocument(
      const std::optional<std::string>& name, std::string* uniqueTitle,
      const std::shared_ptr<VISDocumentManagerNotifications>& owner,
      std::shared_ptr<VISDocumentManagerItem>* item, VISError* error = nullptr) = 0;
  virtual void startTracking(const std::shared_ptr<VISDocumentManagerItem>& item,
                             bool reactivated) = 0;
  virtual void unregisterPendingDocument(
      const std::string& uniqueTitle,
      const std::shared_ptr<VISDocumentManagerNotifications>& owner) = 0;
  virtual void updatePendingState(const std::shared_ptr<VISDocumentManagerItem>& item,
                                  const std::string& title, bool reactivated) = 0;
};
