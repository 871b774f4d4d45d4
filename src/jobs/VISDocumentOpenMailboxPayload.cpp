#include "jobs/VISDocumentOpenMailboxPayload.h"

#include "jobs/VISStandardDocumentOpener.h"
#include "json/VISClassInfoBuilder.h"

VISDocumentOpenMailboxPayload::VISDocumentOpenMailboxPayload()
    : VISDocumentIdPayload(kSource, "Mailbox") {
  setDocumentOpener(std::make_shared<VISStandardDocumentOpener>());
}

const VISClassInfo& VISDocumentOpenMailboxPayload::staticClassInfo() {
  static const VISClassInfo info =
      VISClassInfoBuilder<VISDocumentOpenMailboxPayload>(
          "VISDocumentOpenMailboxPayload", &VISDocumentOpenBasePayload::staticClassInfo())
          .number("documentId", &VISDocumentOpenMailboxPayload::documentId,
                  &VISDocumentOpenMailboxPayload::setDocumentId)
          .build();
  return info;
}
