#include "email/VISSendEmailJob.h"

#include "email/ASOCOutlook.h"
#include "email/VISEmailTemplate.h"
#include "email/VISSendEmailPayload.h"
#include "foundation/VISErrors.h"
#include "foundation/VISFileIOWrappers.h"
#include "foundation/VISLogging.h"
#include "foundation/VISNotificationManagers.h"
#include "foundation/VISOrviaLocalizations.h"
#include "foundation/VISStringHelpers.h"
#include "foundation/VISSystemWrappers.h"
#include "jobs/VISOrviaDocument.h"
#include "json/VISClassInfoBuilder.h"
#include "server/VISDocumentRequest.h"
#include "server/VISOrviaCommunications.h"
#include "server/VISWebServiceIdentifier.h"

namespace {

constexpr const char* kTemplateFileName = "emailTemplate";

// The printed form of an error: domain, code and description.
std::string printed(const VISError& error) {
  return "Error Domain=" + error.domain + " Code=" + std::to_string(error.code) + " \"" +
         error.description + "\"";
}

std::string withoutLineBreaks(const std::string& text) {
  std::string result;
  for (char c : text) {
    if (c != '\r' && c != '\n') result += c;
  }
  return result;
}

}  // namespace

VISSendEmailJob::VISSendEmailJob(std::shared_ptr<VISSendEmailPayload> payload,
                                 std::shared_ptr<VISWebServiceIdentifier> identifier,
                                 const VISJobContext& context, MailComposerFactory mailComposer)
    : VISOneShotJob("VISSendEmailJob", std::move(identifier), context),
      payload_(std::move(payload)),
      mailComposer_(std::move(mailComposer)) {
  if (!mailComposer_) {
    mailComposer_ =
        [](std::shared_ptr<VISSystemWrappers> system, std::shared_ptr<VISFileIOWrappers> fileIO,
           std::shared_ptr<VISApplicationWrappers> application, std::shared_ptr<VISLogging> log) {
          return std::make_shared<ASOCOutlook>(std::move(system), std::move(fileIO),
                                               std::move(application), std::move(log));
        };
  }
}

const VISClassInfo& VISSendEmailJob::staticClassInfo() {
  static const VISClassInfo info = describe<VISSendEmailJob>("VISSendEmailJob");
  return info;
}

std::shared_ptr<VISSignaturePayload> VISSendEmailJob::payload() const {
  return payload_;
}

void VISSendEmailJob::run() {
  VISError error;
  auto phrases = localization();
  std::string client;
  auto system = this->system();
  if (!system || !system->getURLForApplication(ASOCOutlook::kMailClientIdentifier, &client)) {
    notify(phrases ? phrases->createOffice365EmailFailed() : "", VISNotificationTypeError);
    writeLog(
        "The Application 'Microsoft Outlook' is not available.  The send email job has been "
        "aborted.",
        2);
    cleanupAndNotify();
    return;
  }
  notify(phrases ? phrases->newEmail() : "", VISNotificationTypeInformation);
  if (auto log = this->log()) log->writeLogEntries(payload_->createLogDictionary(), 3);
  std::shared_ptr<VISOrviaDocument> document;
  if (downloadEmailTemplate(&document, &error)) {
    emailTemplate_ = std::make_shared<VISEmailTemplate>(fileIO());
    emailTemplate_->extractTemplateInformationWithFilename(document->URL(), log());
    if (!createEmail(&error)) {
      writeLog("Error creating the email: " + printed(error), 1);
    }
  }
  cleanupAndNotify();
}

bool VISSendEmailJob::downloadEmailTemplate(std::shared_ptr<VISOrviaDocument>* document,
                                            VISError* error) {
  writeLog("Attempt to get email template document...", 3);
  writeLog("DocumentID : " + payload_->createLogDictionary().front().second, 4);
  auto connection = makeCommunications();
  // The payload names the template: SOURCE=DOCLIB and its DOCUMENTID.
  const VISDocumentRequest request(payload_->createAutomationManagerQueryDictionary(),
                                   VISDocumentViewAccess);
  VISError failure;
  VISDownloadedFile file;
  if (!connection || !connection->downloadGenericDocument(request, kTemplateFileName, jobFolder(),
                                                          fileIO(), &file, &failure)) {
    auto phrases = localization();
    notify(phrases ? phrases->emailTemplateUnretrievable() : "", VISNotificationTypeError);
    if (!connection) failure = VISErrors::createError(VISErrorMissingValue, "No server connection");
    if (error) *error = failure;
    return false;
  }
  auto downloaded = std::make_shared<VISOrviaDocument>(file);
  writeLog(
      "Email Template '" + downloaded->orviaNameWithExtension().value_or("") + "' retrieved OK", 3);
  writeLog("Saved to: " + downloaded->URL().string(), 3);
  if (document) *document = downloaded;
  return true;
}

bool VISSendEmailJob::createEmail(VISError* error) {
  writeLog("About to create Outlook Outgoing Message...", 2);
  const std::string subject = withoutLineBreaks(emailTemplate_->getSubject());
  const std::string body = emailTemplate_->getBody();
  writeLog("Outlook Outgoing Message Created", 2);
  std::vector<VISPath> files;
  for (const auto& attachment : downloadAttachments()) files.push_back(attachment->URL());
  auto composer = mailComposer_(system(), fileIO(), application(), log());
  VISError failure;
  if (!composer || !composer->createEmailWithSubject(subject, body, emailTemplate_->getRecipients(),
                                                     emailTemplate_->getCCRecipients(),
                                                     emailTemplate_->getBCCRecipients(), files,
                                                     emailTemplate_->getSilentMode(), &failure)) {
    auto phrases = localization();
    notify(phrases ? phrases->createOffice365EmailFailed() : "", VISNotificationTypeError);
    if (!composer) failure.description = "no mail composer";
    return VISErrors::fail(error, VISErrorPlatformFailure,
                           "Unable to create email: " + failure.description);
  }
  return true;
}

std::vector<std::shared_ptr<VISOrviaDocument>> VISSendEmailJob::downloadAttachments() {
  std::vector<std::shared_ptr<VISOrviaDocument>> documents;
  const std::vector<int64_t> ids = emailTemplate_->getAtachments();
  if (ids.empty()) return documents;
  writeLog("Downloading attachments", 2);
  auto phrases = localization();
  const long total = static_cast<long>(ids.size());
  long counter = 1;
  for (int64_t id : ids) {
    notify(phrases ? phrases->attachmentXofY(counter, total) : "", VISNotificationTypeInformation);
    const VISPath folder = jobFolder() / std::to_string(counter);
    VISError error;
    auto fileIO = this->fileIO();
    if (!fileIO || !fileIO->createDirectoryAtPath(folder, &error)) {
      notify(phrases ? phrases->documentCouldNotBeOpened() : "", VISNotificationTypeError);
      writeLog("Error creating attachment folder: " + error.description, 2);
      continue;  // the next attachment takes this number and folder
    }
    std::shared_ptr<VISOrviaDocument> document;
    if (downloadEmailAttachment(&document, id, folder, &error)) {
      writeLog(document->orviaNameWithExtension().value_or("") + " downloaded", 3);
      documents.push_back(document);
    }
    ++counter;
  }
  return documents;
}

bool VISSendEmailJob::downloadEmailAttachment(std::shared_ptr<VISOrviaDocument>* document,
                                              int64_t documentId, const VISPath& folder,
                                              VISError* error) {
  writeLog("Attempt to get email attachment...", 2);
  writeLog("DocumentID : " + std::to_string(documentId), 2);
  auto connection = makeCommunications();
  const auto request =
      VISDocumentRequest::libraryDocument(std::to_string(documentId), VISDocumentViewAccess);
  VISError failure;
  VISDownloadedFile file;
  if (!connection || !connection->downloadDocument(request, folder, fileIO(), &file, &failure)) {
    auto phrases = localization();
    notify(phrases ? phrases->documentCouldNotBeOpened() : "", VISNotificationTypeError);
    if (!connection) failure = VISErrors::createError(VISErrorMissingValue, "No server connection");
    if (error) *error = failure;
    return false;
  }
  auto downloaded = std::make_shared<VISOrviaDocument>(file);
  writeLog(
      "Email attachment '" + downloaded->orviaNameWithExtension().value_or("") + "' retrieved OK",
      2);
  writeLog("Saved to: " + downloaded->URL().string(), 2);
  if (document) *document = downloaded;
  return true;
}
