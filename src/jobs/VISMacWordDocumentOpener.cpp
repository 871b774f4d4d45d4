/*
 * Opens a document in two steps: it looks up where the word processor is installed, then asks the
 * system wrapper to open the file with exactly that application. A failure in either step shows a
 * notification, writes a log entry and returns an error, each with its own code.
 */
#include "jobs/VISMacWordDocumentOpener.h"

#include "foundation/VISErrors.h"
#include "foundation/VISLogging.h"
#include "foundation/VISNotificationManagers.h"
#include "foundation/VISOrviaLocalizations.h"
#include "foundation/VISSystemWrappers.h"
#include "jobs/VISOrviaDocuments.h"

bool VISMacWordDocumentOpener::openDocument(std::shared_ptr<VISOrviaDocuments> document,
                                            std::shared_ptr<VISSystemWrappers> system,
                                            std::shared_ptr<VISLogging> log,
                                            std::shared_ptr<VISNotificationManagers> notifier,
                                            std::shared_ptr<VISOrviaLocalizations> localization,
                                            VISError* error) {
  // Only these two are required; log, notifier and localization may each be null, which drops just
  // their output.
  if (!document || !system)
    return VISErrors::fail(error, VISErrorMissingValue, "The document is nil");
  const std::string name = document->nameWithExtension().value_or("");
  const std::string title = localization ? localization->appNameAndVersionLocalized() : "";
  std::string word;
  VISError lookupError;
  // A lookup that succeeds with an empty path counts as not installed, since there would be no
  // application to pass on.
  if (!system->getURLForApplication(kWordBundleIdentifier, &word, &lookupError) || word.empty()) {
    if (notifier && localization) {
      notifier->show(localization->microsoftWordNotAvailableForTemplate(name), title,
                     VISNotificationTypeWarning);
    }
    // The log and the error share this fixed English text, while the user sees the localized one.
    const std::string text = "Microsoft Word is not available to open the template: " + name +
                             ", " + lookupError.description;
    if (log) log->writeLogEntry(text, 2);
    return VISErrors::fail(error, VISErrorNoApplication, text);
  }
  // The word processor itself opens the file, whatever the default application of its type is.
  VISError openError;
  // The application path follows "-a" and the file comes last, each as its own element.
  std::vector<std::string> arguments = {"-a", word, document->URL().string()};
  if (!system->openExplicitWithArguments(arguments, &openError)) {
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
