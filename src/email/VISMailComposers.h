#pragma once

#include <string>
#include <vector>

#include "foundation/VISError.h"
#include "foundation/VISTypes.h"

// Opens a new outgoing message in the user's mail program. Returns once the program has taken
// the message; the attachment files may be removed after that. A failure carries the reason.
class VISMailComposers {
 public:
  virtual ~VISMailComposers() = default;
  [[nodiscard]] virtual bool createEmailWithSubject(
      const std::string& subject, const std::string& body,
      const std::vector<std::string>& recipients, const std::vector<std::string>& ccs,
      const std::vector<std::string>& bccs, const std::vector<VISPath>& attachments,
      const std::string& silentMode, VISError* error = nullptr) = 0;
};
