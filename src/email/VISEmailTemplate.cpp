/*
 * Reads a mail template made of KEY=value lines and hands out its fields as plain values. Both
 * ways in, by file or by text, end in the same parsing, which replaces emailTemplateData_ as a
 * whole, takes the keywords out of the BCC list and then builds the final BCC string. The getters
 * read what the last extraction left and decode or split it anew on each call, so an extraction
 * has to come first.
 */
#include "email/VISEmailTemplate.h"

#include <charconv>

#include "foundation/VISBase64.h"
#include "foundation/VISFileIOWrapper.h"
#include "foundation/VISLogging.h"
#include "foundation/VISStringHelpers.h"

namespace {

// There is one piece more than there are separators, so the result is not empty even for empty
// text, and "a;;b" gives "a", "" and "b".
std::vector<std::string> split(const std::string& text, const std::string& separators) {
  std::vector<std::string> pieces(1);
  for (char c : text) {
    if (separators.find(c) != std::string::npos) {
      pieces.emplace_back();
    } else {
      pieces.back() += c;
    }
  }
  return pieces;
}

// Bytes outside a to z pass unchanged, which leaves UTF-8 sequences whole whatever the locale.
std::string upperASCII(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// Counts code points, so "é" is one character; text that is not valid UTF-8 is counted in bytes.
std::size_t characterCount(const std::string& text) {
  std::u32string codePoints;
  if (VISStringHelpers::decodeUTF8(text, &codePoints)) return codePoints.size();
  return text.size();
}

// An optional sign and at least one digit, nothing else, within the signed 64-bit range.
bool parseDecimal(const std::string& text, int64_t* value) {
  std::string digits = text;
  // from_chars takes a minus sign but no plus, so a plus is removed by hand. The digit check after
  // it refuses "+-5", which would otherwise pass as -5.
  const bool plus = !digits.empty() && digits.front() == '+';
  if (plus) digits.erase(0, 1);
  if (digits.empty() || (plus && (digits.front() < '0' || digits.front() > '9'))) return false;
  const char* end = digits.data() + digits.size();
  auto [last, status] = std::from_chars(digits.data(), end, *value);
  // "12x" stops before the end and fails, yet `value` already holds 12 by then, so callers have to
  // check the result first.
  return status == std::errc() && last == end;
}

void log(const std::shared_ptr<VISLogging>& logger, const std::string& message, long indentation) {
  if (logger) logger->writeLogEntry(message, indentation);
}

}  // namespace

VISEmailTemplate::VISEmailTemplate(std::shared_ptr<VISFileIOWrappers> fileIO)
    : fileIO_(fileIO ? std::move(fileIO) : std::make_shared<VISFileIOWrapper>()) {}

void VISEmailTemplate::extractTemplateInformationWithFilename(
    const VISPath& filename, const std::shared_ptr<VISLogging>& logger) {
  VISData bytes;
  std::u32string ignored;
  // A template that cannot be read, or is no UTF-8 text, reads as one without any entry.
  if (!fileIO_->read(filename, &bytes) || !VISStringHelpers::decodeUTF8(bytes, &ignored)) {
    bytes.clear();
  }
  // Runs with empty text too, so that a failed read also clears the data of the template before
  // it.
  extractTemplateInformationWithText(bytes, logger);
}

void VISEmailTemplate::extractTemplateInformationWithText(
    const std::string& text, const std::shared_ptr<VISLogging>& logger) {
  std::map<std::string, std::string> values;
  for (const std::string& line : split(text, "\n")) {
    // A value ends at the next "=", so base64 text loses its padding here;
    // attemptDecodeBase64WithDataString restores it.
    std::vector<std::string> pieces = split(line, "=");
    if (pieces.size() < 2) continue;
    // When a key occurs twice, the later line wins; "KEY=" stores an empty value.
    values[upperASCII(pieces[0])] = pieces[1];
  }
  emailTemplateData_ = VISEmailTemplateData();
  extractEmailProperties(&emailTemplateData_, values);
  // The order counts: the silent keyword is handled after the fields are filled, so it overrides a
  // SILENTMODE line, and the computed FinalBCCs replaces one read from the template.
  std::string processed = processSpecialBccKeywords(logger, &emailTemplateData_);
  emailTemplateData_.FinalBCCs = appendBCCTagbackAddresses(logger, emailTemplateData_, processed);
}

void VISEmailTemplate::extractEmailProperties(VISEmailTemplateData* data,
                                              const std::map<std::string, std::string>& values) {
  const std::pair<const char*, std::string VISEmailTemplateData::*> fields[] = {
      {"ATTACHMENTS", &VISEmailTemplateData::Attachments},
      {"BCCS", &VISEmailTemplateData::BCCs},
      {"BCCTAGBACK", &VISEmailTemplateData::BCCTagback},
      {"FINALBCCS", &VISEmailTemplateData::FinalBCCs},
      {"BODY", &VISEmailTemplateData::Body},
      {"CCS", &VISEmailTemplateData::CCs},
      {"RECIPIENTS", &VISEmailTemplateData::Recipients},
      {"SUBJECT", &VISEmailTemplateData::Subject},
      {"SILENTMODE", &VISEmailTemplateData::SilentMode},
  };
  for (const auto& [key, value] : values) {
    for (const auto& [name, field] : fields) {
      // Keys that are not in the table are ignored.
      if (key == name) data->*field = value;
    }
  }
}

std::string VISEmailTemplate::processSpecialBccKeywords(const std::shared_ptr<VISLogging>& logger,
                                                        VISEmailTemplateData* data) {
  // Returning early skips only the keywords; the caller still appends the tagback addresses.
  if (data->BCCs.empty() || data->BCCs == ";") return "";
  log(logger, "Attempt to extract any special keywords from BCC:-", 2);
  log(logger, data->BCCs, 3);
  std::string processed;
  for (const std::string& entry : separateRecipientsWithData(data->BCCs)) {
    if (entry == kSilentKeyword) {
      data->SilentMode = "Silent";
    } else if (entry != kNoTagbackKeyword) {
      processed += entry + ";";
    }
  }
  log(logger, "BCC recipients after processing:-", 2);
  log(logger, processed, 3);
  return processed;
}

std::string VISEmailTemplate::appendBCCTagbackAddresses(const std::shared_ptr<VISLogging>& logger,
                                                        const VISEmailTemplateData& data,
                                                        const std::string& processed) {
  log(logger, "Add BCC tagback address(es)", 2);
  log(logger, data.BCCTagback, 3);
  std::string finalBCCs = processed + data.BCCTagback;
  log(logger, "Final BCC string: " + finalBCCs, 3);
  return finalBCCs;
}

std::string VISEmailTemplate::getSubject() const {
  return attemptDecodeBase64WithDataString(emailTemplateData_.Subject);
}

std::string VISEmailTemplate::getBody() const {
  return attemptDecodeBase64WithDataString(emailTemplateData_.Body);
}

std::vector<std::string> VISEmailTemplate::getRecipients() const {
  return separateRecipientsWithData(emailTemplateData_.Recipients);
}

std::vector<std::string> VISEmailTemplate::getCCRecipients() const {
  return separateRecipientsWithData(emailTemplateData_.CCs);
}

std::vector<std::string> VISEmailTemplate::getBCCRecipients() const {
  return separateRecipientsWithData(emailTemplateData_.FinalBCCs);
}

std::vector<int64_t> VISEmailTemplate::getAtachments() const {
  std::vector<int64_t> ids;
  if (emailTemplateData_.Attachments.empty()) return ids;
  for (const std::string& piece : split(emailTemplateData_.Attachments, ";")) {
    int64_t id = decodeAutomationManagerIDWithEncodedString(piece);
    // 0 stands for an ID that could not be decoded; such a piece is left out and the others keep
    // their order.
    if (id != 0) ids.push_back(id);
  }
  return ids;
}

std::string VISEmailTemplate::getSilentMode() const {
  return emailTemplateData_.SilentMode;
}

std::vector<std::string> VISEmailTemplate::separateRecipientsWithData(const std::string& text) {
  std::vector<std::string> addresses;
  for (std::string& piece : split(text, ";, ")) {
    // Drops the empty pieces that neighbouring separators leave, as in ", ", and stray single
    // characters.
    if (characterCount(piece) >= 2) addresses.push_back(std::move(piece));
  }
  return addresses;
}

std::string VISEmailTemplate::attemptDecodeBase64WithDataString(const std::string& text) {
  // Text without the prefix is taken as plain and returned unchanged.
  if (text.rfind(VISBase64::kPrefix, 0) != 0) return text;
  std::string encoded = VISStringHelpers::replaceAll(text, VISBase64::kPrefix, "");
  VISData bytes;
  std::string decoded;
  // The decoded bytes are UTF-16LE text: "QQA=" holds the bytes 41 00, which is "A". If either
  // step fails the result is empty, not the encoded text.
  if (!VISBase64::decodeBytes(VISBase64::restorePadding(encoded), &bytes) ||
      !VISStringHelpers::utf16LEToUTF8(bytes, &decoded)) {
    return "";
  }
  return decoded;
}

int64_t VISEmailTemplate::decodeAutomationManagerIDWithEncodedString(const std::string& text) {
  if (characterCount(text) < 2) return 0;
  std::string plain;
  int64_t id = 0;
  // The codec yields decimal text, which must then parse in full. An ID that decodes to 0 cannot
  // be told from a failure, and getAtachments drops both.
  if (!VISAutomationManagerNumberCodec::decodeText(text, &plain) || !parseDecimal(plain, &id)) {
    return 0;
  }
  return id;
}
