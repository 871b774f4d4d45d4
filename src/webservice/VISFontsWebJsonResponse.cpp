/*
 * Builds the fonts answer and describes its list to the JSON code. The constructor supplies the
 * default entry, initWithResponse adds a checked status and the message, and the class info
 * carries the accessors through which the list is read and replaced.
 */
#include "webservice/VISFontsWebJsonResponse.h"

#include "foundation/VISErrors.h"
#include "json/VISClassInfoBuilder.h"

VISFontsWebJsonResponse::VISFontsWebJsonResponse() : fonts_{"No fonts (Mac)"} {}

std::shared_ptr<VISFontsWebJsonResponse> VISFontsWebJsonResponse::initWithResponse(
    int statusCode, const std::string& message, VISError* error) {
  // Checked before anything is built, so a caller gets either a complete answer or null with the
  // error set.
  if (!isLegalStatus(statusCode)) {
    VISErrors::setError(error, VISErrorInvalidValue, "Enum value was outside of the legal range");
    return nullptr;
  }
  auto answer = std::make_shared<VISFontsWebJsonResponse>();
  answer->webResponseStatusCode_ = statusCode;
  answer->statusMessage_ = message;
  return answer;
}

const VISClassInfo& VISFontsWebJsonResponse::staticClassInfo() {
  using Self = VISFontsWebJsonResponse;
  // Built on the first call and then shared by all instances; the returned reference stays valid.
  static const VISClassInfo info =
      VISClassInfoBuilder<Self>("VISFontsWebJsonResponse",
                                &VISWebJsonResponsePayload::staticClassInfo())
          .mutableList(
              "fonts",
              [](const Self& self) {
                VISList list(self.fonts_.begin(), self.fonts_.end());
                return list;
              },
              [](Self& self, const VISList& list) {
                // Clearing first drops the constructor's entry, so an incoming list replaces it.
                // Elements that aren't strings are skipped: "A", a non-string, "B" leaves "A" and
                // "B".
                self.fonts_.clear();
                for (const auto& element : list) {
                  if (auto text = std::get_if<std::string>(&element)) self.fonts_.push_back(*text);
                }
              })
          .build();
  return info;
}

const VISClassInfo& VISFontsWebJsonResponse::classInfo() const {
  return staticClassInfo();
}

bool VISFontsWebJsonResponse::shouldSerialize(const std::string& member) const {
  return member == "fonts" || VISWebJsonResponsePayload::shouldSerialize(member);
}

std::optional<std::string> VISFontsWebJsonResponse::classType(const std::string& member) const {
  if (member == "fonts") return std::string(VISClassInfo::kStringClass);
  return std::nullopt;
}
