/*
 * Gives mailbox payloads their source, their descriptive name and the standard opener, and leaves
 * the rest to VISDocumentIdPayload.
 */
#include "jobs/VISDocumentOpenMailboxPayload.h"

#include "jobs/VISStandardDocumentOpener.h"

VISDocumentOpenMailboxPayload::VISDocumentOpenMailboxPayload()
    : VISDocumentIdPayload(kSource, "Mailbox") {
  setDocumentOpener(std::make_shared<VISStandardDocumentOpener>());
}

const VISClassInfo& VISDocumentOpenMailboxPayload::staticClassInfo() {
  static const VISClassInfo info =
      describedClassInfo<VISDocumentOpenMailboxPayload>("VISDocumentOpenMailboxPayload");
  return info;
}
