#pragma once

#include "jobs/VISDocumentOpeners.h"

// Opens the file with the platform's word processor, whatever the default application of the
// file's type is (templates need it).
class VISMacWordDocumentOpener : public VISDocumentOpeners {
 public:
  [[nodiscard]] bool openDocument(std::shared_ptr<VISOrviaDocuments> document,
                                  std::shared_ptr<VISSystemWrappers> system,
                                  std::shared_ptr<VISLogging> log,
                                  std::shared_ptr<VISNotificationManagers> notifier,
                                  std::shared_ptr<VISOrviaLocalizations> localization,
                                  VISError* error = nullptr) override;

  // The application identifier that the system wrapper maps to the word processor.
  static constexpr const char* kWordBundleIdentifier = "com.microsoft.Word";
};
