#include "jobs/VISJobPersistence.h"

#include "foundation/VISErrors.h"
#include "foundation/VISPointerHelpers.h"
#include "jobs/VISDocumentJob.h"
#include "jobs/VISDocumentManagerItem.h"
#include "json/VISJsonSerializer.h"

bool VISJobPersistence::write(const VISDocumentJob& job, std::string* text, VISError* error) {
  // The writer keeps the object only for this one call.
  std::shared_ptr<const VISSerializable> object(&job, [](const VISSerializable*) {});
  VISJsonSerializer writer(object);
  return writer.serializeInto(text, error);
}

bool VISJobPersistence::read(const std::optional<std::string>& text,
                             std::shared_ptr<VISDocumentJob>* job, VISError* error) {
  VISSerializableRef object;
  VISJsonSerializer reader;
  if (!reader.deserialize(text, VISDocumentJob::staticClassInfo(), &object, error)) return false;
  auto documentJob = std::dynamic_pointer_cast<VISDocumentJob>(object);
  if (!documentJob) {
    return VISErrors::fail(error, VISErrorPlatformFailure,
                           "The JSON $type is not compatible with the target type");
  }
  // Read as "not registered", an unknown state would make the job clean up: the folder with the
  // document still open in the editor removed, nothing uploaded, the lock kept.
  auto item = documentJob->documentManagerItem();
  if (auto refused = item ? item->refusedDocumentState() : std::nullopt) {
    return VISErrors::fail(error, VISErrorInvalidValue,
                           "The documentState " + refused->text() + " names no state");
  }
  VISPointerHelpers::set(job, documentJob);
  return true;
}
