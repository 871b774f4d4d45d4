#include "webservice/VISWebJsonResponsePayload.h"

#include "foundation/VISErrors.h"
#include "webservice/VISFontsWebJsonResponse.h"

std::shared_ptr<VISWebJsonResponsePayload> VISWebJsonResponsePayload::initWithResponse(
    int statusCode, const std::string& message, VISError* error) {
  if (!isLegalStatus(statusCode)) {
    VISErrors::setError(error, 1002, "Enum value was outside of the legal range");
    return nullptr;
  }
  auto answer = std::make_shared<VISWebJsonResponsePayload>();
  answer->webResponseStatusCode_ = statusCode;
  answer->statusMessage_ = message;
  return answer;
}

bool VISWebJsonResponsePayload::isLegalStatus(int statusCode) {
  return statusCode >= 0 && statusCode <= 4;
}

std::string VISWebJsonResponsePayload::statusCodeString() const {
  return statusCodeString(webResponseStatusCode_);
}

std::string VISWebJsonResponsePayload::statusCodeString(int statusCode) {
  switch (statusCode) {
    case 0: return "Acknowledged";
    case 1: return "Unauthorized";
    case 2: return "Malformed Request";
    case 3: return "Unknown Command";
    case 4: return "Validation Failed";
    default: return "Unknown status code (" + std::to_string(statusCode) + ")";
  }
}

const VISClassInfo& VISWebJsonResponsePayload::staticClassInfo() {
  static const VISClassInfo info = [] {
    VISClassInfo result;
    result.name = "VISWebJsonResponsePayload";
    result.members = {
        {"statusCode", VISMemberKind::Number,
         [](const VISSerializable& object) -> VISMemberValue {
           return static_cast<const VISWebJsonResponsePayload&>(object).statusCode();
         },
         [](VISSerializable& object, const VISMemberValue& value) {
           if (auto number = std::get_if<VISNumber>(&value)) {
             static_cast<VISWebJsonResponsePayload&>(object).setStatusCode(*number);
           }
         }},
        {"statusMessage", VISMemberKind::String,
         [](const VISSerializable& object) -> VISMemberValue {
           return static_cast<const VISWebJsonResponsePayload&>(object).statusMessage();
         },
         [](VISSerializable& object, const VISMemberValue& value) {
           if (auto text = std::get_if<std::string>(&value)) {
             static_cast<VISWebJsonResponsePayload&>(object).setStatusMessage(*text);
           }
         }},
    };
    result.factory = [] { return std::make_shared<VISWebJsonResponsePayload>(); };
    return result;
  }();
  return info;
}

const VISClassInfo& VISWebJsonResponsePayload::classInfo() const { return staticClassInfo(); }

bool VISWebJsonResponsePayload::shouldSerialize(const std::string& member) const {
  return member == "statusCode" || member == "statusMessage";
}

void VISWebJsonResponsePayload::registerClasses() {
  VISClassRegistry::shared().add(VISWebJsonResponsePayload::staticClassInfo());
  VISClassRegistry::shared().add(VISFontsWebJsonResponse::staticClassInfo());
}
