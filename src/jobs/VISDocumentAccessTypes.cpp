/*
 * Turns a numeric access type into display text; an unlisted number stays visible, so 7 gives
 * "Unknown type (7)".
 */
#include "jobs/VISDocumentAccessTypes.h"

std::string VISDocumentAccessTypes::descriptionFor(long accessType) {
  switch (accessType) {
    case 0:
      return "Unknown";
    case 1:
      return "View";
    case 2:
      return "Edit";
    default:
      return "Unknown type (" + std::to_string(accessType) + ")";
  }
}
