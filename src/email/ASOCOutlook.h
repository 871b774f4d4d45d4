#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "email/VISMailComposers.h"

class VISApplicationWrappers;
class VISFileIOWrappers;
class VISLogging;
class VISSystemWrappers;

// The mail composer of this desktop: a new message in the default application for mailto:
// addresses. Thunderbird is started with "-compose" and its field list, the body in a message
// file; any other client gets one mailto: URI (RFC 6068) with an "attach" field per attachment,
// through its desktop entry. The client reads the files later, maybe after the agent has been
// restarted, so they are copies in a folder of their own per message below the cache folder
// (${XDG_CACHE_HOME:-~/.cache}/<company>/<application>/Mail/), which starts do not empty; a
// message folder is removed once it is older than seven days. A desktop client has no silent
// send: a silent-mode text is only logged.
class ASOCOutlook : public VISMailComposers {
 public:
  // The identifier under which the system wrapper finds the default mail client.
  static constexpr const char* kMailClientIdentifier = "com.microsoft.Outlook";
  // One program argument holds at most this many bytes, its closing NUL included (Linux's
  // MAX_ARG_STRLEN); a longer one makes the start fail.
  static constexpr std::size_t kArgumentLimit = 128 * 1024;
  static constexpr std::chrono::hours kMessageFolderLifetime{7 * 24};
  static constexpr const char* kMessageFileName = "message.txt";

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
  // Thunderbird's "-compose" argument: to='...',cc='...',bcc='...',subject='...',
  // message='FILE',attachment='file:///...,file:///...'; the body is the message file's text.
  // A value ends at its closing quote: the subject is text, so an apostrophe in it is written as
  // U+2019 (’); addresses and paths are passed as they are, in double quotes when they hold an
  // apostrophe. A value that holds both quotes cannot be passed and fails.
  [[nodiscard]] static bool thunderbirdComposeFields(
      const std::string& subject, const std::vector<std::string>& recipients,
      const std::vector<std::string>& ccs, const std::vector<std::string>& bccs,
      const std::optional<VISPath>& messageFile, const std::vector<VISPath>& attachments,
      std::string* fields, VISError* error = nullptr);
  // Whether the program is Thunderbird (by its file name).
  static bool isThunderbird(const std::string& executable);
  // Fails, naming the size, when the text cannot be one program argument.
  [[nodiscard]] static bool fitsOneArgument(const std::string& what, const std::string& argument,
                                            VISError* error = nullptr);

  // <cache>/<company>/<application>/Mail/; none without a home.
  std::optional<VISPath> mailFolder() const;
  // Removes the message folders whose last change is older than the lifetime.
  void removeOldMessageFolders(
      std::chrono::system_clock::time_point now = std::chrono::system_clock::now()) const;

 private:
  struct Message {
    VISPath folder;
    std::vector<std::pair<VISPath, VISPath>> copies;  // attachment, its copy
    std::optional<VISPath> messageFile;
  };
  [[nodiscard]] bool planMessage(const std::vector<VISPath>& attachments, bool withMessageFile,
                                 Message* message, VISError* error);
  [[nodiscard]] bool writeMessage(const Message& message, const std::string& body, VISError* error);
  std::vector<VISPath> copiesOf(const Message& message) const;
  void log(const std::string& message, long indentation) const;

  std::shared_ptr<VISSystemWrappers> system_;
  std::shared_ptr<VISFileIOWrappers> fileIO_;
  std::shared_ptr<VISApplicationWrappers> application_;
  std::shared_ptr<VISLogging> log_;
};
