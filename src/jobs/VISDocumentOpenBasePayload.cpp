/*
 * Holds what the document-open payloads share: the source, the access type, their validation, and
 * equality with a matching hash. Concrete classes add their own fields by overriding the query and
 * log dictionaries and the identifyingFields methods, which isEqual() and hash() call.
 */
#include "jobs/VISDocumentOpenBasePayload.h"

#include "foundation/VISErrors.h"
#include "jobs/VISDocumentAccessTypes.h"
#include "json/VISClassInfoBuilder.h"

const VISClassInfo& VISDocumentOpenBasePayload::staticClassInfo() {
  static const VISClassInfo info =
      VISClassInfoBuilder<VISDocumentOpenBasePayload>("VISDocumentOpenBasePayload",
                                                      &VISSignaturePayload::staticClassInfo())
          .string("source", &VISDocumentOpenBasePayload::source,
                  &VISDocumentOpenBasePayload::setSource)
          .number("accessType", &VISDocumentOpenBasePayload::accessType,
                  &VISDocumentOpenBasePayload::setAccessType)
          .build();
  return info;
}

bool VISDocumentOpenBasePayload::shouldSerialize(const std::string& member) const {
  return VISSignaturePayload::shouldSerialize(member) || member == "source" ||
         member == "accessType";
}

// A missing value resets the access type to unknown rather than keeping the earlier one;
// validate() then decides whether the number is allowed.
void VISDocumentOpenBasePayload::setAccessType(const std::optional<VISNumber>& value) {
  documentAccessType_ = value ? static_cast<long>(value->int64Value()) : VISDocumentUnknownAccess;
}

bool VISDocumentOpenBasePayload::validate(VISError* error) const {
  // The first failure ends the check, so the inherited rules are reported before the access type,
  // and the access type before the source.
  if (!VISSignaturePayload::validate(error)) return false;
  if (documentAccessType_ != VISDocumentViewAccess &&
      documentAccessType_ != VISDocumentEditAccess) {
    return VISErrors::fail(error, VISErrorInvalidValue, "AccessType must be 1 (view) or 2 (edit)");
  }
  if (!source_ || source_->empty())
    return VISErrors::fail(error, VISErrorMissingValue, "Source must be specified");
  return true;
}

std::map<std::string, std::string>
VISDocumentOpenBasePayload::createAutomationManagerQueryDictionary() const {
  return {};
}

VISLogEntries VISDocumentOpenBasePayload::createLogDictionary() const {
  return {};
}

bool VISDocumentOpenBasePayload::isEqual(const VISDocumentOpenBasePayload& other) const {
  // Class infos are compared by address, which works because each staticClassInfo() returns its
  // one static object. This test must precede identifyingFieldsEqual(), which counts on both
  // payloads being of the same class.
  if (&classInfo() != &other.classInfo()) return false;
  if (documentAccessType() != other.documentAccessType()) return false;
  return identifyingFieldsEqual(other);
}

std::size_t VISDocumentOpenBasePayload::hash() const {
  // Equal payloads must hash alike, so a class that overrides identifyingFieldsHash() may use only
  // fields that its identifyingFieldsEqual() compares. The hash changes when the access type is
  // lowered.
  return std::hash<long>()(documentAccessType_) ^ identifyingFieldsHash();
}

bool VISDocumentOpenBasePayload::identifyingFieldsEqual(const VISDocumentOpenBasePayload&) const {
  return true;
}

std::string VISDocumentOpenBasePayload::accessTypeText() const {
  return VISDocumentAccessTypes::descriptionFor(documentAccessType_);
}
