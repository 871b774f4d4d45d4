#pragma once

#include <memory>

class VISDocumentManagerItem;

// Implemented by the document job. The document manager calls these on the main thread while it
// holds its own lock: handlers take only their own locks and never call back into the manager.
class VISDocumentManagerNotifications {
 public:
  virtual ~VISDocumentManagerNotifications() = default;
  virtual void documentOpened(std::shared_ptr<VISDocumentManagerItem> item) = 0;
  virtual void documentClosed(std::shared_ptr<VISDocumentManagerItem> item) = 0;
  virtual void documentTimeout(std::shared_ptr<VISDocumentManagerItem> item) = 0;
};
