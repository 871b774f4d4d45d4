#pragma once

#include <memory>
#include <optional>
#include <string>

#include "foundation/VISError.h"

class VISDocumentManagerItem;
class VISDocumentManagerNotifications;
class VISDocumentStatusBoard;

// Watches the window list for documents opened for editing (used by the document job).
class VISDocumentManagers {
 public:
  virtual ~VISDocumentManagers() = default;
  // 180 seconds: a pending document whose window does not appear within it times out.
  virtual long documentTimeoutDuration() const = 0;
  // Picks "<name> (ODA-nnnn)" whose tag "(ODA-nnnn)" no document held here and no window
  // shows, files a new Pending item for the owner and starts the ticks. A tag thus belongs to
  // one document only. Fails with 1000 for no name, no owner or when every counter is taken.
  [[nodiscard]] virtual bool registerUniquelyNamedDocument(
      const std::optional<std::string>& name, std::string* uniqueTitle,
      const std::shared_ptr<VISDocumentManagerNotifications>& owner,
      std::shared_ptr<VISDocumentManagerItem>* item, VISError* error = nullptr) = 0;
  // Holds the unique title of a document that a restarted agent brings back, from before its
  // job runs until the job hands the item back or withdraws the title: no registration takes
  // its tag meanwhile. Fails with 1000 when the tag belongs to another document held here.
  [[nodiscard]] virtual bool reserveReactivatedTitle(
      const std::string& uniqueTitle, const std::shared_ptr<VISDocumentManagerItem>& item,
      VISError* error = nullptr) = 0;
  virtual void startTracking(const std::shared_ptr<VISDocumentManagerItem>& item,
                             bool reactivated) = 0;
  virtual void unregisterPendingDocument(
      const std::string& uniqueTitle,
      const std::shared_ptr<VISDocumentManagerNotifications>& owner) = 0;
  virtual void updatePendingState(const std::shared_ptr<VISDocumentManagerItem>& item,
                                  const std::string& title, bool reactivated) = 0;
  // Where the jobs report what the user is shown of their documents; none where nothing shows.
  virtual std::shared_ptr<VISDocumentStatusBoard> statusBoard() const { return nullptr; }
};
