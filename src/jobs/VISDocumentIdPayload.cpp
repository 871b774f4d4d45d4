/*
 * Supplies the one-entry member table that ties documentId to its JSON, query and log names and
 * its minimum of 1.
 */
#include "jobs/VISDocumentIdPayload.h"

const VISPayloadMembers<VISDocumentIdPayload>& VISDocumentIdPayload::members() {
  using Self = VISDocumentIdPayload;
  static const VISPayloadMembers<Self> members{
      {.field = &Self::documentId_,
       .json = "documentId",
       .query = "DOCUMENTID",
       .log = "Document ID",
       .minimum = 1,
       .error = "DocumentId must be greater than zero"},
  };
  return members;
}
