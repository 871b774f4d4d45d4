#pragma once

#include <memory>
#include <string>
#include <vector>

#include "email/VISMailComposers.h"

class VISApplicationWrappers;
class VISFileIOWrappers;
class VISLogging;
class VISSystemWrappers;

// The mail composer of this desktop: a new message in the default application for mailto:
// addresses. Thunderbird is started with "-compose" and its field list; any other client gets
// one mailto: URI (RFC 6068) with an "attach" field per attachment, through its desktop entry.
// The client reads the attachments later, so it is given copies below the downloads folder
// (emptied at the next start), each keeping its own file name. A desktop client has no silent
// send: a silent-mode text is only logged.
class ASOCOutlook : public VISMailComposers {
 public:
  // The identifier under which the system wrapper finds the default mail client.
  static constexpr const char* kMailClientIdentifier = "com.microsoft.Outlook";

  ASOCOutlook(std::shared_ptr<VISSystemWrappers> system, std::shared_ptr<VISFileIOWrappers> fileIO,
              std::shared_ptr<VISApplicationWrappers> application, std::shared_ptr<VISLogging> log);

  [[nodiscard]] bool createEmailWithSubject(const std::string& subject, const std::string& body,
                                            const std::vector<std::string>& recipients,
                                            const std::vector<std::string>& ccs,
                                            const std::vector<std::string>& bccs,
                                            const std::vector<VISPath>& attachments,
                                            const std::string& silentMode,
                                            VISError* error = nullptr) override;

  // "mailto:TO,TO?cc=...&bcc=...&subject=...&body=...&attach=PATH..." with every value
  // percent-encoded and the body's line breaks as %0D%0A; empty fields are left out.
  static std::string mailtoURI(const std::string& subject, const std::string& body,
                               const std::vector<std::string>& recipients,
                               const std::vector<std::string>& ccs,
                               const std::vector<std::string>& bccs,
                               const std::vector<VISPath>& attachments);
  // Thunderbird's "-compose" argument: to='...',cc='...',bcc='...',subject='...',body='...',
  // attachment='file:///...,file:///...'. A value ends at its closing "'", so an apostrophe
  // inside a value is written as U+2019 (’): the text cannot add fields of its own.
  static std::string thunderbirdComposeFields(const std::string& subject, const std::string& body,
                                              const std::vector<std::string>& recipients,
                                              const std::vector<std::string>& ccs,
                                              const std::vector<std::string>& bccs,
                                              const std::vector<VISPath>& attachments);
  // Whether the program is Thunderbird (by its file name).
  static bool isThunderbird(const std::string& executable);

 private:
  [[nodiscard]] bool copyAttachments(const std::vector<VISPath>& attachments,
                                     std::vector<VISPath>* copies, VISError* error);
  void log(const std::string& message, long indentation) const;

  std::shared_ptr<VISSystemWrappers> system_;
  std::shared_ptr<VISFileIOWrappers> fileIO_;
  std::shared_ptr<VISApplicationWrappers> application_;
  std::shared_ptr<VISLogging> log_;
};
