#pragma once

#include <string>

// The phrases of one connection's language that jobs and openers show ("{0}", "{1}" filled).
class VISOrviaLocalizations {
 public:
  virtual ~VISOrviaLocalizations() = default;
  // "<main title> <version word> <version number>", the title of most notifications.
  virtual std::string appNameAndVersionLocalized() const = 0;
  virtual std::string retrievingDocument() const = 0;                   // ODA_DOC_RETRIEVING
  virtual std::string documentOpen(const std::string& name) const = 0;  // ODA_DOC_OPENING_X
  virtual std::string documentOpenForEditX(const std::string& name) const = 0;  // ODA_DOC_EDIT_X
  virtual std::string documentCouldNotBeOpened() const = 0;      // ODA_DOC_OPEN_FAILED
  virtual std::string openingDocumentForEditLocked() const = 0;  // ODA_DOC_EDIT_LOCKED
  virtual std::string documentAlreadyOpen() const = 0;           // ODA_DOC_OPEN_ALREADY
  virtual std::string unsafeDocumentBlocked(const std::string& name,
                                            const std::string& fileExtension) const = 0;
  virtual std::string savingDocumentX(const std::string& name) const = 0;        // ODA_DOC_SAVING_X
  virtual std::string documentXHasBeenSaved(const std::string& name) const = 0;  // ODA_DOC_X_SAVED
  virtual std::string documentXHasBeenDiscarded(const std::string& name) const = 0;
  virtual std::string documentUploadFailed() const = 0;  // ODA_DOC_UPLOAD_FAILED
  virtual std::string noAssociatedApplicationForDocument(const std::string& name) const = 0;
  virtual std::string microsoftWordNotAvailableForTemplate(const std::string& name) const = 0;
  virtual std::string unsupportedFeature() const = 0;          // ODA_GENERAL_UNSUPPORTED_FEATURE
  virtual std::string newEmail() const = 0;                    // ODA_EMAIL_NEW
  virtual std::string emailTemplateUnretrievable() const = 0;  // ODA_EMAIL_TEMPLATE_UNRETRIEVABLE
  virtual std::string attachmentXofY(long x, long count) const = 0;  // ODA_EMAIL_ATTACHMENT_X_OF_Y
  virtual std::string createOffice365EmailFailed() const = 0;  // ODA_MAC_CREATE_O365_EMAIL_FAILED
  virtual std::string saveFilesToDoclib() const = 0;           // ODA_CV_SAVE_FILES_TO_DOCLIB
  virtual std::string saveFilesToDoclibFailed() const = 0;     // ODA_CV_SAVE_FILES_TO_DOCLIB_FAILED
  virtual std::string processedX(long x, long of) const = 0;   // ODA_GENERAL_PROCESSED_X_OF_Y
  virtual std::string completed() const = 0;                   // ODA_GENERAL_COMPLETED
};
