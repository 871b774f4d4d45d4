#include "foundation/VISOrviaLocalization.h"

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

#include "foundation/VISApplicationWrappers.h"
#include "foundation/VISLogging.h"
#include "foundation/VISPhraseText.h"
#include "foundation/VISStringHelpers.h"

namespace {

// The English texts every set starts from; the server's phrases are laid over them.
const VISOrviaLocalization::PhraseMap kDefaults = {
    {"ODA_CV_SAVE_FILES_TO_DOCLIB", "CV Import"},
    {"ODA_CV_SAVE_FILES_TO_DOCLIB_FAILED",
     "There was a problem uploading one or more documents. Please check the log for more "
     "information."},
    {"ODA_DOC_BLOCKED",
     "Unable to open the document: '{0}'.\nOpening of files of the type '{1}' is not allowed."},
    {"ODA_DOC_EDIT_LOCKED",
     "The document could not be opened for editing. It is already locked by another user"},
    {"ODA_DOC_EDIT_X", "Opening document for edit: '{0}'"},
    {"ODA_DOC_OPENING_X", "Opening document: '{0}'"},
    {"ODA_DOC_OPEN_ALREADY", "You already have this document open elsewhere"},
    {"ODA_DOC_OPEN_FAILED", "The document could not be opened due to an error"},
    {"ODA_DOC_RETRIEVING", "Retrieving document"},
    {"ODA_DOC_SAVING_X", "Saving document '{0}'"},
    {"ODA_DOC_UPLOAD_FAILED", "The document could not be uploaded to Orvia"},
    {"ODA_DOC_X_DISCARDED",
     "Document: '{0}' has been discarded.  You have logged-out of Orvia since you started "
     "editing it.  Your changes have been lost."},
    {"ODA_DOC_X_SAVED", "Document: '{0}' has been saved"},
    {"ODA_EDIT_TEMPLATE_X_WINWORD_MISSING",
     "Microsoft Word is not installed. It is required for opening the template '{0}'"},
    {"ODA_EMAIL_ATTACHMENT_X_OF_Y", "Attachment ({0} of {1})"},
    {"ODA_EMAIL_NEW", "New email"},
    {"ODA_EMAIL_TEMPLATE_UNRETRIEVABLE", "The email template could not be retrieved from Orvia"},
    {"ODA_GENERAL_COMPLETED", "Completed"},
    {"ODA_GENERAL_CONNECTED", "Connected"},
    {"ODA_GENERAL_CONNECTING", "Connecting..."},
    {"ODA_GENERAL_CONNECT_FAIL_BADRESPONSE",
     "Unable to connect to Orvia. Please check the log for more details"},
    {"ODA_GENERAL_CONNECT_FAIL_NOPORT",
     "Unable to start the local web service. Please try again. If the problem persists then "
     "please contact your administrator"},
    {"ODA_GENERAL_DISCONNECTED", "Disconnected"},
    {"ODA_GENERAL_NO_ASSOCIATED_APPLICATION_X", "There are no associated applications for: '{0}'"},
    {"ODA_GENERAL_PROCESSED_X_OF_Y", "Processed {0} of {1}..."},
    {"ODA_GENERAL_UNSUPPORTED_FEATURE", "This feature is not supported in this version"},
    {"ODA_MAC_CREATE_O365_EMAIL_FAILED",
     "There was problem creating the email in Outlook. Please check the log for more "
     "information."},
    {"ODA_MAC_UI_ABOUT_DESCRIPTION", "About Orvia Desktop Agent"},
    {"ODA_MAC_UI_APPLICATION", "OrviaDesktopAgent"},
    {"ODA_MAC_UI_DATE", "Date"},
    {"ODA_MAC_UI_HIDE", "Hide"},
    {"ODA_MAC_UI_LAST_CONTENT_RECEIVED", "Last content received:"},
    {"ODA_MAC_UI_LAST_RECEIVED_CONTENT_LENGTH", "Last received content length"},
    {"ODA_MAC_UI_LAST_RECEIVED_DATE", "Last received date"},
    {"ODA_MAC_UI_MESSAGE", "Message"},
    {"ODA_MAC_UI_NAME_MAINTITLE", "Orvia Desktop Agent"},
    {"ODA_MAC_UI_NETWORK", "Network"},
    {"ODA_MAC_UI_OPEN_ODA_FOLDER", "Open ODA Folder"},
    {"ODA_MAC_UI_OPTIONS", "Options"},
    {"ODA_MAC_UI_PORT", "Port"},
    {"ODA_MAC_UI_PRODUCT_DESCRIPTION",
     "A desktop application for integrating Orvia with Microsoft Office and other third-party "
     "applications"},
    {"ODA_MAC_UI_PROTOCOL", "Protocol"},
    {"ODA_MAC_UI_QUIT", "Quit"},
    {"ODA_MAC_UI_SHOW", "Show"},
    {"ODA_MAC_UI_SUPPORT_MODE", "Support Mode"},
    {"ODA_MAC_UI_URI", "URI"},
    {"ODA_MAC_UI_VERSION", "Version"},
    {"ODA_MAC_UI_VIEW_LOG", "View Log"},
    {"ODA_SECURITY_CRYPTOGRAPHY_INVALID_CERTIFICATE",
     "There is a problem with the server certificate. Please contact your administrator for "
     "assistance.\r\n\r\nAdditional information is available in the Orvia Desktop Agent log "
     "file."},
    {"ODA_SECURITY_CRYPTOGRAPHY_RESOURCES_MISSING",
     "Unable to connect to Orvia.\n\nThe files required for a secure connection to Orvia are "
     "not available."},
    {"ODA_SECURITY_FIREFOX_FAILED",
     "The Firefox certificate could not be installed automatically. Please install it manually "
     "or contact your administrator for assistance.\r\n\r\nAdditional information is available "
     "in the Orvia Desktop Agent log file."},
    {"ODA_SECURITY_FIREFOX_INSTALLED",
     "Please restart Firefox for the certificate installation to complete. Once Firefox has "
     "restarted, please log in to Orvia again."},
    {"ODA_UPDATE_COMMUNICATION_PROBLEM", "could not communicate with the Orvia server"},
    {"ODA_UPDATE_DIGITAL_SIGNATURE_PROBLEM", "there was a problem with the digital signature"},
    {"ODA_UPDATE_DOWNLOAD_PROBLEM", "unable to download a file"},
    {"ODA_UPDATE_FAILED_MESSAGE",
     "The update process has failed - {0}\r\n\r\nPlease contact your system administrator"},
    {"ODA_UPDATE_INCOMPATIBLE_VERSION",
     "The Orvia Desktop Agent you are using is not compatible with this Orvia system.\r\n\r\n"
     "Required version:\t{0}\r\nCurrent version:\t{1}"},
    {"ODA_UPDATE_INSTALLING", "Installing update"},
    {"ODA_UPDATE_INSTALLING_X", "Installing {0}"},
    {"ODA_UPDATE_REMOVING_X", "Removing {0}"},
    {"ODA_UPDATE_UPDATER_PROBLEM", "see the UpdaterLog.txt for details."},
    {"ODA_UPDATE_UPDATER_START_PROBLEM", "the updater program could not be started"},
    {"ODA_UPDATE_WRITE_PROBLEM", "the update package could not be written to disk"},
};

// One pass over the phrase, so that a "{1}" inside the first argument (a file name, say) stays
// as it is.
std::string fillPlaceholders(const std::string& phrase, const std::string& first,
                             const std::string& second) {
  std::string result;
  for (std::size_t at = 0; at < phrase.size();) {
    if (phrase.compare(at, 3, "{0}") == 0) {
      result += first;
      at += 3;
    } else if (phrase.compare(at, 3, "{1}") == 0) {
      result += second;
      at += 3;
    } else {
      result += phrase[at++];
    }
  }
  return result;
}

}  // namespace

VISOrviaLocalization::VISOrviaLocalization(DebugFlag localisationDebug,
                                           std::shared_ptr<VISApplicationWrappers> application)
    : localisationDebug_(std::move(localisationDebug)), application_(std::move(application)) {
  setDefaults();
}

const VISOrviaLocalization::PhraseMap& VISOrviaLocalization::defaultPhrases() {
  return kDefaults;
}

bool VISOrviaLocalization::debug() const {
  return localisationDebug_ && localisationDebug_();
}

namespace {
VISOrviaLocalization::PhraseMap defaultsFor(bool debug) {
  VISOrviaLocalization::PhraseMap phrases = kDefaults;
  if (debug) {
    for (auto& [key, text] : phrases) text = VISOrviaLocalization::PrefixFallback + text;
  }
  return phrases;
}
}  // namespace

void VISOrviaLocalization::setDefaults() {
  PhraseMap phrases = defaultsFor(debug());
  std::lock_guard lock(mutex_);
  languageDictionary_ = std::move(phrases);
}

void VISOrviaLocalization::updatePhrases(const std::string& phraseText) {
  // The new map is filled completely before readers see it.
  const bool marked = debug();
  PhraseMap phrases = defaultsFor(marked);
  unsigned long count = 0;
  for (const std::string& line : VISPhraseText::lines(phraseText)) {
    std::vector<std::string> parts =
        VISStringHelpers::componentsSeparatedByFirstOccurrenceOfString(line, "=");
    if (parts.size() < 2) continue;
    std::string key = VISPhraseText::upperCase(parts[0]);
    std::string text = VISStringHelpers::unescapeUnicode(parts[1]);
    text = VISStringHelpers::unescapeControlCharacters(VISPhraseText::trimBlanks(text));
    if (marked) text = PrefixGood + text;
    phrases[key] = std::move(text);
    ++count;
  }
  std::lock_guard lock(mutex_);
  languageDictionary_ = std::move(phrases);
  updatedTokensCount_ = count;
}

void VISOrviaLocalization::logLanguageData(VISLogging& log) const {
  PhraseMap phrases = languageDictionary();
  std::vector<std::pair<std::string, std::string>> sorted(phrases.begin(), phrases.end());
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
    return VISPhraseText::naturalLess(a.first, b.first);
  });
  for (const auto& [key, text] : sorted) log.writeLogEntry(key + " = " + text, 3);
}

VISOrviaLocalization::PhraseMap VISOrviaLocalization::languageDictionary() const {
  std::lock_guard lock(mutex_);
  return languageDictionary_;
}

unsigned long VISOrviaLocalization::updatedTokensCount() const {
  std::lock_guard lock(mutex_);
  return updatedTokensCount_;
}

std::string VISOrviaLocalization::phrase(const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto found = languageDictionary_.find(VISPhraseText::upperCase(key));
  return found == languageDictionary_.end() ? std::string() : found->second;
}

std::string VISOrviaLocalization::fill(const std::string& key, const std::string& first,
                                       const std::string& second) const {
  return fillPlaceholders(phrase(key), first, second);
}

std::string VISOrviaLocalization::appNameAndVersionLocalized() const {
  std::string number = application_ ? application_->appVersion() : std::string();
  return mainTitle() + " " + version() + " " + number;
}

// clang-format off
std::string VISOrviaLocalization::saveFilesToDoclib() const { return phrase("ODA_CV_SAVE_FILES_TO_DOCLIB"); }
std::string VISOrviaLocalization::saveFilesToDoclibFailed() const { return phrase("ODA_CV_SAVE_FILES_TO_DOCLIB_FAILED"); }
std::string VISOrviaLocalization::unsafeDocumentBlocked(const std::string& document, const std::string& fileExtension) const { return fill("ODA_DOC_BLOCKED", document, fileExtension); }
std::string VISOrviaLocalization::openingDocumentForEditLocked() const { return phrase("ODA_DOC_EDIT_LOCKED"); }
std::string VISOrviaLocalization::documentOpenForEditX(const std::string& document) const { return fill("ODA_DOC_EDIT_X", document); }
std::string VISOrviaLocalization::documentOpen(const std::string& document) const { return fill("ODA_DOC_OPENING_X", document); }
std::string VISOrviaLocalization::documentAlreadyOpen() const { return phrase("ODA_DOC_OPEN_ALREADY"); }
std::string VISOrviaLocalization::documentCouldNotBeOpened() const { return phrase("ODA_DOC_OPEN_FAILED"); }
std::string VISOrviaLocalization::retrievingDocument() const { return phrase("ODA_DOC_RETRIEVING"); }
std::string VISOrviaLocalization::savingDocumentX(const std::string& document) const { return fill("ODA_DOC_SAVING_X", document); }
std::string VISOrviaLocalization::documentUploadFailed() const { return phrase("ODA_DOC_UPLOAD_FAILED"); }
std::string VISOrviaLocalization::documentXHasBeenDiscarded(const std::string& document) const { return fill("ODA_DOC_X_DISCARDED", document); }
std::string VISOrviaLocalization::documentXHasBeenSaved(const std::string& document) const { return fill("ODA_DOC_X_SAVED", document); }
std::string VISOrviaLocalization::microsoftWordNotAvailableForTemplate(const std::string& templateName) const { return fill("ODA_EDIT_TEMPLATE_X_WINWORD_MISSING", templateName); }
std::string VISOrviaLocalization::attachmentXofY(long x, long count) const { return fill("ODA_EMAIL_ATTACHMENT_X_OF_Y", std::to_string(x), std::to_string(count)); }
std::string VISOrviaLocalization::newEmail() const { return phrase("ODA_EMAIL_NEW"); }
std::string VISOrviaLocalization::emailTemplateUnretrievable() const { return phrase("ODA_EMAIL_TEMPLATE_UNRETRIEVABLE"); }
std::string VISOrviaLocalization::completed() const { return phrase("ODA_GENERAL_COMPLETED"); }
std::string VISOrviaLocalization::connected() const { return phrase("ODA_GENERAL_CONNECTED"); }
std::string VISOrviaLocalization::connecting() const { return phrase("ODA_GENERAL_CONNECTING"); }
std::string VISOrviaLocalization::connectionFailedBadResponse() const { return phrase("ODA_GENERAL_CONNECT_FAIL_BADRESPONSE"); }
std::string VISOrviaLocalization::connectionFailedNoPorts() const { return phrase("ODA_GENERAL_CONNECT_FAIL_NOPORT"); }
std::string VISOrviaLocalization::disconnected() const { return phrase("ODA_GENERAL_DISCONNECTED"); }
std::string VISOrviaLocalization::noAssociatedApplicationForDocument(const std::string& document) const { return fill("ODA_GENERAL_NO_ASSOCIATED_APPLICATION_X", document); }
std::string VISOrviaLocalization::processedX(long x, long of) const { return fill("ODA_GENERAL_PROCESSED_X_OF_Y", std::to_string(x), std::to_string(of)); }
std::string VISOrviaLocalization::unsupportedFeature() const { return phrase("ODA_GENERAL_UNSUPPORTED_FEATURE"); }
std::string VISOrviaLocalization::createOffice365EmailFailed() const { return phrase("ODA_MAC_CREATE_O365_EMAIL_FAILED"); }
std::string VISOrviaLocalization::aboutODA() const { return phrase("ODA_MAC_UI_ABOUT_DESCRIPTION"); }
std::string VISOrviaLocalization::mainMenuApplicationTitle() const { return phrase("ODA_MAC_UI_APPLICATION"); }
std::string VISOrviaLocalization::dateColumn() const { return phrase("ODA_MAC_UI_DATE"); }
std::string VISOrviaLocalization::hideMainOdaWindow() const { return phrase("ODA_MAC_UI_HIDE"); }
std::string VISOrviaLocalization::lastReceivedContentTextField() const { return phrase("ODA_MAC_UI_LAST_CONTENT_RECEIVED"); }
std::string VISOrviaLocalization::lastReceivedContentLengthColumn() const { return phrase("ODA_MAC_UI_LAST_RECEIVED_CONTENT_LENGTH"); }
std::string VISOrviaLocalization::lastReceivedDateColumn() const { return phrase("ODA_MAC_UI_LAST_RECEIVED_DATE"); }
std::string VISOrviaLocalization::messageColumn() const { return phrase("ODA_MAC_UI_MESSAGE"); }
std::string VISOrviaLocalization::mainTitle() const { return phrase("ODA_MAC_UI_NAME_MAINTITLE"); }
std::string VISOrviaLocalization::networkTab() const { return phrase("ODA_MAC_UI_NETWORK"); }
std::string VISOrviaLocalization::openOdaFolder() const { return phrase("ODA_MAC_UI_OPEN_ODA_FOLDER"); }
std::string VISOrviaLocalization::mainMenuOptionTitle() const { return phrase("ODA_MAC_UI_OPTIONS"); }
std::string VISOrviaLocalization::portColumn() const { return phrase("ODA_MAC_UI_PORT"); }
std::string VISOrviaLocalization::mainOdaWindowText() const { return phrase("ODA_MAC_UI_PRODUCT_DESCRIPTION"); }
std::string VISOrviaLocalization::protocolColumn() const { return phrase("ODA_MAC_UI_PROTOCOL"); }
std::string VISOrviaLocalization::quit() const { return phrase("ODA_MAC_UI_QUIT"); }
std::string VISOrviaLocalization::showMainOdaWindow() const { return phrase("ODA_MAC_UI_SHOW"); }
std::string VISOrviaLocalization::supportMode() const { return phrase("ODA_MAC_UI_SUPPORT_MODE"); }
std::string VISOrviaLocalization::uriTab() const { return phrase("ODA_MAC_UI_URI"); }
std::string VISOrviaLocalization::version() const { return phrase("ODA_MAC_UI_VERSION"); }
std::string VISOrviaLocalization::viewLog() const { return phrase("ODA_MAC_UI_VIEW_LOG"); }
std::string VISOrviaLocalization::cryptographyInvalidCertificate() const { return phrase("ODA_SECURITY_CRYPTOGRAPHY_INVALID_CERTIFICATE"); }
std::string VISOrviaLocalization::cryptographyResourcesMissing() const { return phrase("ODA_SECURITY_CRYPTOGRAPHY_RESOURCES_MISSING"); }
std::string VISOrviaLocalization::cryptographyFirefoxFailed() const { return phrase("ODA_SECURITY_FIREFOX_FAILED"); }
std::string VISOrviaLocalization::cryptographyFirefoxInstalled() const { return phrase("ODA_SECURITY_FIREFOX_INSTALLED"); }
std::string VISOrviaLocalization::updateCommunicationProblem() const { return phrase("ODA_UPDATE_COMMUNICATION_PROBLEM"); }
std::string VISOrviaLocalization::updateDigitalSignatureProblem() const { return phrase("ODA_UPDATE_DIGITAL_SIGNATURE_PROBLEM"); }
std::string VISOrviaLocalization::updateDownloadProblem() const { return phrase("ODA_UPDATE_DOWNLOAD_PROBLEM"); }
std::string VISOrviaLocalization::updateFailedMessage(const std::string& reason) const { return fill("ODA_UPDATE_FAILED_MESSAGE", reason); }
std::string VISOrviaLocalization::updateIncompatibleVersion(const std::string& requiredVersion, const std::string& currentVersion) const { return fill("ODA_UPDATE_INCOMPATIBLE_VERSION", requiredVersion, currentVersion); }
std::string VISOrviaLocalization::updateInstalling() const { return phrase("ODA_UPDATE_INSTALLING"); }
std::string VISOrviaLocalization::updateInstallingVersion(const std::string& version) const { return fill("ODA_UPDATE_INSTALLING_X", version); }
std::string VISOrviaLocalization::updateRemovingVersion(const std::string& version) const { return fill("ODA_UPDATE_REMOVING_X", version); }
std::string VISOrviaLocalization::updateUpdaterProblem() const { return phrase("ODA_UPDATE_UPDATER_PROBLEM"); }
std::string VISOrviaLocalization::updateUpdaterStartProblem() const { return phrase("ODA_UPDATE_UPDATER_START_PROBLEM"); }
std::string VISOrviaLocalization::updateWriteProblem() const { return phrase("ODA_UPDATE_WRITE_PROBLEM"); }
// clang-format on
