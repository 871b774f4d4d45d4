#pragma once

#include "jobs/VISDocumentIdPayload.h"

// A document of the Orvia document library.
class VISDocumentOpenDocumentLibraryPayload : public VISDocumentIdPayload {
 public:
  static constexpr const char* kSource = "DOCLIB";

  // Sets the opener that suits documents of this source.
  VISDocumentOpenDocumentLibraryPayload();

  static const VISClassInfo& staticClassInfo();
  const VISClassInfo& classInfo() const override { return staticClassInfo(); }
};
