/*
 * Adds the two e-mail request kinds to a table and puts the payload classes they rely on into the
 * shared class registry, the classes first.
 */
#include "email/VISEmailRegistration.h"

#include "email/VISSaveFilesToDoclib.h"
#include "email/VISSaveFilesToDoclibPayload.h"
#include "email/VISSaveFilesToDocumentLibraryResourceItem.h"
#include "email/VISSendEmailJob.h"
#include "email/VISSendEmailPayload.h"
#include "jobs/VISRequestKinds.h"

void VISEmailRegistration::registerClasses() {
  VISClassRegistry& registry = VISClassRegistry::shared();
  // The resource item is registered too, although neither request kind below names it.
  for (const VISClassInfo* info : {
           &VISSendEmailPayload::staticClassInfo(),
           &VISSaveFilesToDoclibPayload::staticClassInfo(),
           &VISSaveFilesToDocumentLibraryResourceItem::staticClassInfo(),
       }) {
    registry.add(*info);
  }
}

void VISEmailRegistration::addRequestKinds(VISRequestKinds& kinds) {
  registerClasses();
  kinds.add({"SAVEFILESTODOCLIB", "", &VISSaveFilesToDoclibPayload::staticClassInfo(),
             VISRequestKinds::jobMaker<VISSaveFilesToDoclib, VISSaveFilesToDoclibPayload>()});
  kinds.add({"SENDEMAIL", "", &VISSendEmailPayload::staticClassInfo(),
             VISRequestKinds::jobMaker<VISSendEmailJob, VISSendEmailPayload>()});
}
