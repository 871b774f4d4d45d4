#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "email/VISOneShotJob.h"

class VISEmailTemplate;
class VISMailComposers;
class VISOrviaDocument;
class VISSendEmailPayload;

// Builds a new e-mail from an Orvia e-mail template: downloads the template and its attachments
// into the job folder, reads the template and has the mail composer open the message. Reports
// to the user by notifications only (the request was answered when the job started).
class VISSendEmailJob : public VISOneShotJob {
 public:
  using MailComposerFactory = std::function<std::shared_ptr<VISMailComposers>(
      std::shared_ptr<VISSystemWrappers>, std::shared_ptr<VISFileIOWrappers>,
      std::shared_ptr<VISApplicationWrappers>, std::shared_ptr<VISLogging>)>;

  // Creates no file or folder. Without a factory the desktop's composer (ASOCOutlook) is used.
  VISSendEmailJob(std::shared_ptr<VISSendEmailPayload> payload,
                  std::shared_ptr<VISWebServiceIdentifier> identifier, const VISJobContext& context,
                  MailComposerFactory mailComposer = nullptr);

  static const VISClassInfo& staticClassInfo();
  const VISClassInfo& classInfo() const override { return staticClassInfo(); }

  std::shared_ptr<VISSignaturePayload> payload() const override;
  std::shared_ptr<VISSendEmailPayload> emailPayload() const { return payload_; }

  [[nodiscard]] bool downloadEmailTemplate(std::shared_ptr<VISOrviaDocument>* document,
                                           VISError* error);
  [[nodiscard]] bool createEmail(VISError* error);
  std::vector<std::shared_ptr<VISOrviaDocument>> downloadAttachments();
  [[nodiscard]] bool downloadEmailAttachment(std::shared_ptr<VISOrviaDocument>* document,
                                             int64_t documentId, const VISPath& folder,
                                             VISError* error);

 protected:
  void run() override;

 private:
  std::shared_ptr<VISSendEmailPayload> payload_;
  MailComposerFactory mailComposer_;
  std::shared_ptr<VISEmailTemplate> emailTemplate_;
};
