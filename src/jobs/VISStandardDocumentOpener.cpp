#include "jobs/VISStandardDocumentOpener.h"

#include "foundation/VISErrors.h"
#include "foundation/VISLogging.h"
#include "foundation/VISNotificationManagers.h"
#include "foundation/VISOrviaLocalizations.h"
#include "foundation/VISSystemWrappers.h"
#include "jobs/VISOrviaDocuments.h"

bool VISStandardDocumentOpener::openDocument(std::shared_ptr<VISOrviaDocuments> document,
                                             std::shared_ptr<VISSystemWrappers> system,
                                             std::shared_ptr<VISLogging> log,
                                             std::shared_ptr<VISNotificationManagers> notifier,
                                             std::shared_ptr<VISOrviaLocalizations> localization,
                                             VISError* error) {
  if (!document || !system)
    return VISErrors::fail(error, VISErrorMissingValue, "The document is nil");
  const std::string name = document->nameWithExtension().value_or("");
  const std::string title = localization ? localization->appNameAndVersionLocalized() : "";
  std::string application;
  std::string type;
  if (!system->getInfoForFile(document->URL(), &application, &type) || application.empty()) {
    if (notifier && localization) {
      notifier->show(localization->noAssociatedApplicationForDocument(name), title,
                     VISNotificationTypeWarning);
    }
    const std::string text = "There are no applications which can open this document: " + name;
    if (log) log->writeLogEntry(text, 2);
    return VISErrors::fail(error, VISErrorNoApplication, text);
  }
  VISError openError;
  if (!system->openURL(document->URL().string(), 1, &openError)) {
    if (notifier && localization) {
      notifier->show(localization->documentCouldNotBeOpened(), title, VISNotificationTypeError);
    }
    const std::string text =
        "The document could not be opened: " + name + ", " + openError.description;
    if (log) log->writeLogEntry(text, 2);
    return VISErrors::fail(error, VISErrorPlatformFailure, text);
  }
  return true;
}
