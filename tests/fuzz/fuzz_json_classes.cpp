// The JSON reader into every class the agent reads from a page, the server or its saved jobs.
// The first byte chooses the target class, the rest is the text. Whatever is read must write
// out and read back to the same text: a saved job must come back as it was saved.
#include <cstdint>
#include <string>
#include <vector>

#include "app/VISAutomationManagerLoginCommandInfo.h"
#include "email/VISEmailRegistration.h"
#include "email/VISSaveFilesToDoclib.h"
#include "email/VISSaveFilesToDoclibPayload.h"
#include "email/VISSaveFilesToDocumentLibraryResourceItem.h"
#include "email/VISSendEmailJob.h"
#include "email/VISSendEmailPayload.h"
#include "fuzz/VISFuzzCheck.h"
#include "jobs/VISDocumentJob.h"
#include "jobs/VISDocumentManagerItem.h"
#include "jobs/VISDocumentOpenDocumentLibraryPayload.h"
#include "jobs/VISDocumentOpenIntegratedEmailDatabasePayload.h"
#include "jobs/VISDocumentOpenIntegratedEmailTemporaryFilePayload.h"
#include "jobs/VISDocumentOpenMailboxPayload.h"
#include "jobs/VISDocumentOpenTemplatePickerPayload.h"
#include "jobs/VISDocumentUploadResponse.h"
#include "jobs/VISJobsRegistration.h"
#include "jobs/VISOrviaDocument.h"
#include "jobs/VISUriDocumentUploadResponseInfo.h"
#include "json/VISJsonSerializer.h"
#include "server/VISGlobalConfiguration.h"
#include "server/VISOrviaCompatibleVersion.h"
#include "server/VISOrviaConfiguration.h"
#include "webservice/VISWebJsonResponsePayload.h"

namespace {

// The order matters: the first input byte modulo the 22 entries picks the class, so 7 and 29 both
// mean VISDocumentJob. Reordering makes saved inputs test other classes, and so does appending for
// bytes beyond the old count: with 23 entries, 29 would pick index 6.
const std::vector<const VISClassInfo*>& targets() {
  static const std::vector<const VISClassInfo*> classes = {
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
      &VISSendEmailPayload::staticClassInfo(),
      &VISSaveFilesToDoclibPayload::staticClassInfo(),
      &VISSaveFilesToDocumentLibraryResourceItem::staticClassInfo(),
      &VISSendEmailJob::staticClassInfo(),
      &VISSaveFilesToDoclib::staticClassInfo(),
      &VISOrviaCompatibleVersion::staticClassInfo(),
      &VISOrviaConfiguration::staticClassInfo(),
      &VISGlobalConfiguration::staticClassInfo(),
      &VISAutomationManagerLoginCommandInfo::staticClassInfo(),
      &VISWebJsonResponsePayload::staticClassInfo(),
  };
  return classes;
}

// Gives null when the reader refuses the text, even if it had already filled part of an object.
VISSerializableRef read(const std::string& text, const VISClassInfo& type) {
  VISSerializableRef object;
  VISJsonSerializer reader;
  if (!reader.deserialize(&text, type, &object)) return nullptr;
  return object;
}

}  // namespace

// Runs once, before the first input. The loop adds every target, so each class that a byte can
// choose is in the shared registry, whatever the calls above it register.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  VISJobsRegistration::registerClasses();
  VISEmailRegistration::registerClasses();
  VISWebJsonResponsePayload::registerClasses();
  VISAutomationManagerLoginCommandInfo::registerClasses();
  for (const VISClassInfo* info : targets()) VISClassRegistry::shared().add(*info);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An empty input has no byte to choose a class with. A single byte is enough: the reader then
  // gets an empty text.
  if (size == 0) return 0;
  const VISClassInfo& type = *targets()[data[0] % targets().size()];
  VISSerializableRef object = read(visFuzzText(data + 1, size - 1), type);
  // Refusing a text is a valid outcome; only what was accepted has to survive the round trip.
  if (!object) return 0;
  // The first written text is the reference, not the input, which may hold the same values in
  // another layout, for example with extra spaces.
  const std::string written = VISJsonSerializer::jsonText(*object);
  VISSerializableRef again = read(written, type);
  VIS_FUZZ_CHECK(again != nullptr, "what the writer wrote reads back");
  // Reached only with an object, since the check above aborts on null.
  VIS_FUZZ_CHECK(VISJsonSerializer::jsonText(*again) == written, "write-read round trip");
  return 0;
}
