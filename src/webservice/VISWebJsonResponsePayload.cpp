/*
 * Builds the status-and-message answer and describes its two members to the JSON code. The class
 * info ties each JSON name to a getter and a setter, and shouldSerialize admits just those names.
 */
#include "webservice/VISWebJsonResponsePayload.h"

#include "foundation/VISErrors.h"
#include "json/VISClassInfoBuilder.h"
#include "webservice/VISFontsWebJsonResponse.h"

// Returns null and reports through error when the code is out of range, so callers must check the
// result before using it.
std::shared_ptr<VISWebJsonResponsePayload> VISWebJsonResponsePayload::initWithResponse(
    int statusCode, const std::string& message, VISError* error) {
  if (!isLegalStatus(statusCode)) {
    VISErrors::setError(error, VISErrorInvalidValue, "Enum value was outside of the legal range");
    return nullptr;
  }
  auto answer = std::make_shared<VISWebJsonResponsePayload>();
  answer->webResponseStatusCode_ = statusCode;
  answer->statusMessage_ = message;
  return answer;
}

// Tests only the first and last enumerator. A status added after VISWebResponseValidationFailed is
// refused until this bound is moved.
bool VISWebJsonResponsePayload::isLegalStatus(int statusCode) {
  return statusCode >= VISWebResponseAcknowledged && statusCode <= VISWebResponseValidationFailed;
}

std::string VISWebJsonResponsePayload::statusCodeString() const {
  return statusCodeString(webResponseStatusCode_);
}

// Takes any int, so a code outside the range still gives a readable text: 7 becomes "Unknown
// status code (7)".
std::string VISWebJsonResponsePayload::statusCodeString(int statusCode) {
  switch (statusCode) {
    case VISWebResponseAcknowledged:
      return "Acknowledged";
    case VISWebResponseUnauthorized:
      return "Unauthorized";
    case VISWebResponseMalformedRequest:
      return "Malformed Request";
    case VISWebResponseUnknownCommand:
      return "Unknown Command";
    case VISWebResponseValidationFailed:
      return "Validation Failed";
    default:
      return "Unknown status code (" + std::to_string(statusCode) + ")";
  }
}

const VISClassInfo& VISWebJsonResponsePayload::staticClassInfo() {
  using Self = VISWebJsonResponsePayload;
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid.
  static const VISClassInfo info =
      VISClassInfoBuilder<Self>("VISWebJsonResponsePayload")
          .number(
              "statusCode", [](const Self& self) { return self.statusCode(); },
              [](Self& self, const VISNumber& value) { self.setStatusCode(value); })
          .string(
              "statusMessage", [](const Self& self) { return self.statusMessage(); },
              [](Self& self, const std::string& value) { self.setStatusMessage(value); })
          .build();
  return info;
}

const VISClassInfo& VISWebJsonResponsePayload::classInfo() const {
  return staticClassInfo();
}

// These names must match the ones given to the builder; a member added there also needs an entry
// here.
bool VISWebJsonResponsePayload::shouldSerialize(const std::string& member) const {
  return member == "statusCode" || member == "statusMessage";
}

void VISWebJsonResponsePayload::registerClasses() {
  VISClassRegistry::shared().add(VISWebJsonResponsePayload::staticClassInfo());
  VISClassRegistry::shared().add(VISFontsWebJsonResponse::staticClassInfo());
}
