#include "email/VISEmailRegistration.h"

#include "email/VISSaveFilesToDoclib.h"
#include "email/VISSaveFilesToDoclibPayload.h"
#include "email/VISSaveFilesToDocumentLibraryResourceItem.h"
#include "email/VISSendEmailJob.h"
#include "email/VISSendEmailPayload.h"

void VISEmailRegistration::registerClasses() {
  VISClassRegistry& registry = VISClassRegistry::shared();
  for (const VISClassInfo* info : {
           &VISSendEmailPayload::staticClassInfo(),
           &VISSaveFilesToDoclibPayload::staticClassInfo(),
           &VISSaveFilesToDocumentLibraryResourceItem::staticClassInfo(),
       }) {
    registry.add(*info);
  }
}

VISJobMaker VISEmailRegistration::jobMaker() {
  return [](const std::shared_ptr<VISSignaturePayload>& payload,
            const std::shared_ptr<VISWebServiceIdentifier>& identifier,
            const VISJobContext& context) -> std::shared_ptr<VISBackgroundJobs> {
    if (auto files = std::dynamic_pointer_cast<VISSaveFilesToDoclibPayload>(payload)) {
      return std::make_shared<VISSaveFilesToDoclib>(files, identifier, context);
    }
    if (auto email = std::dynamic_pointer_cast<VISSendEmailPayload>(payload)) {
      return std::make_shared<VISSendEmailJob>(email, identifier, context);
    }
    return nullptr;
  };
}
