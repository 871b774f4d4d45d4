/*
 * Gives Document Library payloads their source, their descriptive name and the standard opener;
 * the remaining behaviour is inherited from VISDocumentIdPayload.
 */
#include "jobs/VISDocumentOpenDocumentLibraryPayload.h"

#include "jobs/VISStandardDocumentOpener.h"

VISDocumentOpenDocumentLibraryPayload::VISDocumentOpenDocumentLibraryPayload()
    : VISDocumentIdPayload(kSource, "Document Library") {
  setDocumentOpener(std::make_shared<VISStandardDocumentOpener>());
}

const VISClassInfo& VISDocumentOpenDocumentLibraryPayload::staticClassInfo() {
  static const VISClassInfo info = describedClassInfo<VISDocumentOpenDocumentLibraryPayload>(
      "VISDocumentOpenDocumentLibraryPayload");
  return info;
}
