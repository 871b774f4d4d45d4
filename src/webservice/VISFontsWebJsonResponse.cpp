#include "webservice/VISFontsWebJsonResponse.h"

#include "foundation/VISErrors.h"

VISFontsWebJsonResponse::VISFontsWebJsonResponse() : fonts_{"No fonts (Mac)"} {}

std::shared_ptr<VISFontsWebJsonResponse> VISFontsWebJsonResponse::initWithResponse(
    int statusCode, const std::string& message, VISError* error) {
  if (!isLegalStatus(statusCode)) {
    VISErrors::setError(error, 1002, "Enum value was outside of the legal range");
    return nullptr;
  }
  auto answer = std::make_shared<VISFontsWebJsonResponse>();
  answer->webResponseStatusCode_ = statusCode;
  answer->statusMessage_ = message;
  return answer;
}

const VISClassInfo& VISFontsWebJsonResponse::staticClassInfo() {
  static const VISClassInfo info = [] {
    VISClassInfo result;
    result.name = "VISFontsWebJsonResponse";
    result.base = &VISWebJsonResponsePayload::staticClassInfo();
    result.members = {
        {"fonts", VISMemberKind::MutableList,
         [](const VISSerializable& object) -> VISMemberValue {
           VISList list;
           for (const auto& font : static_cast<const VISFontsWebJsonResponse&>(object).fonts_) {
             list.emplace_back(font);
           }
           return list;
         },
         [](VISSerializable& object, const VISMemberValue& value) {
           auto& fonts = static_cast<VISFontsWebJsonResponse&>(object).fonts_;
           if (auto list = std::get_if<VISList>(&value)) {
             fonts.clear();
             for (const auto& element : *list) {
               if (auto text = std::get_if<std::string>(&element)) fonts.push_back(*text);
             }
           }
         }},
    };
    result.factory = [] { return std::make_shared<VISFontsWebJsonResponse>(); };
    return result;
  }();
  return info;
}

const VISClassInfo& VISFontsWebJsonResponse::classInfo() const { return staticClassInfo(); }

bool VISFontsWebJsonResponse::shouldSerialize(const std::string& member) const {
  return member == "fonts" || VISWebJsonResponsePayload::shouldSerialize(member);
}

std::optional<std::string> VISFontsWebJsonResponse::classType(const std::string& member) const {
  if (member == "fonts") return std::string(VISClassInfo::kStringClass);
  return std::nullopt;
}
