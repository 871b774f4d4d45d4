#pragma once

#include "jobs/VISDocumentIdPayload.h"

// A document of a mailbox.
class VISDocumentOpenMailboxPayload : public VISDocumentIdPayload {
 public:
  static constexpr const char* kSource = "MAILBOX";

  // Sets the opener that suits documents of this source.
  VISDocumentOpenMailboxPayload();

  static const VISClassInfo& staticClassInfo();
  const VISClassInfo& classInfo() const override { return staticClassInfo(); }
};
