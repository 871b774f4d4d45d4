/*
 * Feeds two tables: the class registry, with the class descriptions of the jobs subsystem, and the
 * caller's request kinds, with one row for each way of opening a document. The rows point at
 * payload descriptions that the first step has registered, and they share one job maker, so the
 * payload class is what tells the sources apart.
 */
#include "jobs/VISJobsRegistration.h"

#include "jobs/VISDocumentJob.h"
#include "jobs/VISDocumentManagerItem.h"
#include "jobs/VISDocumentOpenDocumentLibraryPayload.h"
#include "jobs/VISDocumentOpenIntegratedEmailDatabasePayload.h"
#include "jobs/VISDocumentOpenIntegratedEmailTemporaryFilePayload.h"
#include "jobs/VISDocumentOpenMailboxPayload.h"
#include "jobs/VISDocumentOpenTemplatePickerPayload.h"
#include "jobs/VISDocumentUploadResponse.h"
#include "jobs/VISOrviaDocument.h"
#include "jobs/VISRequestKinds.h"
#include "jobs/VISUriDocumentUploadResponseInfo.h"

void VISJobsRegistration::registerClasses() {
  VISClassRegistry& registry = VISClassRegistry::shared();
  // The list holds base payload classes as well as concrete ones; only the concrete document
  // payloads get a request row below.
  for (const VISClassInfo* info : {
           &VISSignaturePayload::staticClassInfo(),
           &VISDocumentOpenBasePayload::staticClassInfo(),
           &VISDocumentOpenDocumentLibraryPayload::staticClassInfo(),
           &VISDocumentOpenTemplatePickerPayload::staticClassInfo(),
           &VISDocumentOpenIntegratedEmailDatabasePayload::staticClassInfo(),
           &VISDocumentOpenIntegratedEmailTemporaryFilePayload::staticClassInfo(),
           &VISDocumentOpenMailboxPayload::staticClassInfo(),
           &VISDocumentJob::staticClassInfo(),
           &VISDocumentManagerItem::staticClassInfo(),
           &VISOrviaDocument::staticClassInfo(),
           &VISDocumentUploadResponse::staticClassInfo(),
           &VISUriDocumentUploadResponseInfo::staticClassInfo(),
       }) {
    registry.add(*info);
  }
}

void VISJobsRegistration::addRequestKinds(VISRequestKinds& kinds) {
  // Registered first, so that a caller who only adds the request kinds still has the payload and
  // job classes in the registry.
  registerClasses();
  const VISJobMaker document = VISDocumentJob::jobMaker();
  // A row pairs the two request words with a payload class; a new source needs its class in the
  // list above as well as a row here.
  kinds.add({"OPENDOCUMENT", "DOCLIB", &VISDocumentOpenDocumentLibraryPayload::staticClassInfo(),
             document});
  kinds.add({"OPENDOCUMENT", "INTEMAIL",
             &VISDocumentOpenIntegratedEmailDatabasePayload::staticClassInfo(), document});
  kinds.add({"OPENDOCUMENT", "INTEMAILFS",
             &VISDocumentOpenIntegratedEmailTemporaryFilePayload::staticClassInfo(), document});
  kinds.add(
      {"OPENDOCUMENT", "MAILBOX", &VISDocumentOpenMailboxPayload::staticClassInfo(), document});
  kinds.add({"OPENDOCUMENT", "DOCTEMPLATE",
             &VISDocumentOpenTemplatePickerPayload::staticClassInfo(), document});
}
