#include "jobs/VISDocumentOpenDocumentLibraryPayload.h"

#include "jobs/VISStandardDocumentOpener.h"
#include "json/VISClassInfoBuilder.h"

VISDocumentOpenDocumentLibraryPayload::VISDocumentOpenDocumentLibraryPayload()
    : VISDocumentIdPayload(kSource, "Document Library") {
  setDocumentOpener(std::make_shared<VISStandardDocumentOpener>());
}

const VISClassInfo& VISDocumentOpenDocumentLibraryPayload::staticClassInfo() {
  static const VISClassInfo info =
      VISClassInfoBuilder<VISDocumentOpenDocumentLibraryPayload>(
          "VISDocumentOpenDocumentLibraryPayload", &VISDocumentOpenBasePayload::staticClassInfo())
          .number("documentId", &VISDocumentOpenDocumentLibraryPayload::documentId,
                  &VISDocumentOpenDocumentLibraryPayload::setDocumentId)
          .build();
  return info;
}
