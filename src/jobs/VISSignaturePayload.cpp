#include "jobs/VISSignaturePayload.h"

#include "foundation/VISErrors.h"
#include "json/VISClassInfoBuilder.h"

const VISClassInfo& VISSignaturePayload::staticClassInfo() {
  static const VISClassInfo info =
      VISClassInfoBuilder<VISSignaturePayload>("VISSignaturePayload")
          .string("type", &VISSignaturePayload::type, &VISSignaturePayload::setType)
          .string("sessionId", &VISSignaturePayload::sessionId, &VISSignaturePayload::setSessionId)
          .number("domainId", &VISSignaturePayload::domainId, &VISSignaturePayload::setDomainId)
          .build();
  return info;
}

bool VISSignaturePayload::shouldSerialize(const std::string& member) const {
  return member == "type" || member == "sessionId" || member == "domainId";
}

bool VISSignaturePayload::validate(VISError* error) const {
  if (!type_ || type_->empty())
    return VISErrors::fail(error, VISErrorMissingValue, "Type must be specified");
  if (!sessionId_ || sessionId_->empty()) {
    return VISErrors::fail(error, VISErrorMissingValue, "SessionId must be specified");
  }
  if (!domainId_ || domainId_->doubleValue() < 1) {
    return VISErrors::fail(error, VISErrorInvalidValue, "DomainId must be greater than zero");
  }
  return true;
}

std::string VISSignaturePayload::description() const {
  return "type:\t" + type_.value_or("");
}
