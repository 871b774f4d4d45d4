#pragma once

#include "jobs/VISJobCollaborators.h"

// The e-mail and CV-import jobs for the job manager, and their payload classes for the JSON
// reader. Calling registerClasses again is harmless.
class VISEmailRegistration {
 public:
  static void registerClasses();
  // Makes a VISSendEmailJob for a VISSendEmailPayload and a VISSaveFilesToDoclib for a
  // VISSaveFilesToDoclibPayload; none for any other payload.
  static VISJobMaker jobMaker();
};
