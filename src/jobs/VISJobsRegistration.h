#pragma once

class VISRequestKinds;

// Adds the serialisable classes of the jobs subsystem (payloads, document job, document model)
// to the JSON class registry. Called at start-up and by tests; calling it again is harmless.
class VISJobsRegistration {
 public:
  static void registerClasses();
  // The document-open requests, one row per source, each made into a VISDocumentJob. Registers
  // the classes too.
  static void addRequestKinds(VISRequestKinds& kinds);
};
