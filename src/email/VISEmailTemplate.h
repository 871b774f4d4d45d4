#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "email/VISEmailTemplateData.h"
#include "foundation/VISAutomationManagerNumberCodec.h"
#include "foundation/VISTypes.h"

class VISFileIOWrappers;
class VISLogging;

// Reads an Orvia e-mail template ("Key=value" lines) and hands out the parts of the message.
// Reading never fails towards the caller: a file that cannot be read or is no UTF-8 leaves every
// field empty, malformed values are ignored.
class VISEmailTemplate {
 public:
  static constexpr char32_t AutomationManagerEncodeOffset =
      VISAutomationManagerNumberCodec::kAutomationManagerEncodeOffset;
  static constexpr const char* kSilentKeyword = "_SILENT_BATCH_";
  static constexpr const char* kNoTagbackKeyword = "_NO_TAGBACK_";

  // Reads the file through the given file wrapper (the platform's one when none is given).
  explicit VISEmailTemplate(std::shared_ptr<VISFileIOWrappers> fileIO = nullptr);

  void extractTemplateInformationWithFilename(const VISPath& filename,
                                              const std::shared_ptr<VISLogging>& logger);
  // The same for a template already in memory.
  void extractTemplateInformationWithText(const std::string& text,
                                          const std::shared_ptr<VISLogging>& logger);

  std::string getSubject() const;
  std::string getBody() const;
  std::vector<std::string> getRecipients() const;
  std::vector<std::string> getCCRecipients() const;
  std::vector<std::string> getBCCRecipients() const;
  std::vector<int64_t> getAtachments() const;
  std::string getSilentMode() const;

  const VISEmailTemplateData& emailTemplateData() const { return emailTemplateData_; }

  // Split at every ";", "," and blank; pieces shorter than two characters are dropped.
  static std::vector<std::string> separateRecipientsWithData(const std::string& text);
  // "B64ENCODED_" + Base64 of UTF-16LE (padding restored); other texts unchanged; empty when the
  // value does not decode.
  static std::string attemptDecodeBase64WithDataString(const std::string& text);
  // 0 for anything that is not an encoded decimal number in the signed 64-bit range.
  static int64_t decodeAutomationManagerIDWithEncodedString(const std::string& text);

 private:
  static void extractEmailProperties(VISEmailTemplateData* data,
                                     const std::map<std::string, std::string>& values);
  static std::string processSpecialBccKeywords(const std::shared_ptr<VISLogging>& logger,
                                               VISEmailTemplateData* data);
  static std::string appendBCCTagbackAddresses(const std::shared_ptr<VISLogging>& logger,
                                               const VISEmailTemplateData& data,
                                               const std::string& processed);

  std::shared_ptr<VISFileIOWrappers> fileIO_;
  VISEmailTemplateData emailTemplateData_;
};
