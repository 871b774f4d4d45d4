/*
 * Defines the interface through which a payload's opener shows a document, with the services it
 * needs handed in on each call.
 */
#pragma once

#include <memory>

#include "foundation/VISError.h"

// Forward declarations are enough here, since the interface only passes shared pointers to these
// types; an implementation that uses them needs their full headers.
class VISOrviaDocuments;
class VISSystemWrappers;
class VISLogging;
class VISNotificationManagers;
class VISOrviaLocalizations;

// Shows a downloaded document in a desktop application. Openers hold no state.
class VISDocumentOpeners {
 public:
  virtual ~VISDocumentOpeners() = default;
  [[nodiscard]] virtual bool openDocument(std::shared_ptr<VISOrviaDocuments> document,
                                          std::shared_ptr<VISSystemWrappers> system,
                                          std::shared_ptr<VISLogging> log,
                                          std::shared_ptr<VISNotificationManagers> notifier,
                                          std::shared_ptr<VISOrviaLocalizations> localization,
                                          VISError* error = nullptr) = 0;
};
