#pragma once

#include <string>

class VISDocumentAccessTypes {
 public:
  // "Unknown" (0), "View" (1), "Edit" (2), otherwise "Unknown type (n)".
  static std::string descriptionFor(long accessType);
};
