#pragma once

#include <string>

// The raw values of one e-mail template file, each empty until the file sets it. The names are
// the template's keys (matched without regard to case).
class VISEmailTemplateData {
 public:
  std::string Attachments;  // encoded document ids, separated by ";"
  std::string BCCs;         // as written, possibly with the special keywords
  std::string BCCTagback;   // appended verbatim to the processed BCC list
  std::string FinalBCCs;    // always recomputed after reading
  std::string Body;         // plain or "B64ENCODED_" + Base64 of UTF-16LE
  std::string CCs;
  std::string Recipients;
  std::string Subject;  // plain or "B64ENCODED_" + Base64 of UTF-16LE
  std::string SilentMode;
};
