#pragma once

#include "jobs/VISDocumentOpeners.h"

// Opens the file with the default application of its content type.
class VISStandardDocumentOpener : public VISDocumentOpeners {
 public:
  [[nodiscard]] bool openDocument(std::shared_ptr<VISOrviaDocuments> document,
                                  std::shared_ptr<VISSystemWrappers> system,
                                  std::shared_ptr<VISLogging> log,
                                  std::shared_ptr<VISNotificationManagers> notifier,
                                  std::shared_ptr<VISOrviaLocalizations> localization,
                                  VISError* error = nullptr) override;
};
