/*
 * Declares a web answer that pairs a status and message with a list of font names.
 */
#pragma once

#include <vector>

#include "webservice/VISWebJsonResponsePayload.h"

// The GETSYSTEMFONTS answer: the base members plus `fonts`, the single entry "No fonts (Mac)".
class VISFontsWebJsonResponse : public VISWebJsonResponsePayload {
 public:
  // Sets only the list; initWithResponse is the way to get a checked status as well.
  VISFontsWebJsonResponse();
  static std::shared_ptr<VISFontsWebJsonResponse> initWithResponse(int statusCode,
                                                                   const std::string& message,
                                                                   VISError* error = nullptr);

  // The reference is into this object, so it must not outlive the answer.
  const std::vector<std::string>& fonts() const { return fonts_; }

  const VISClassInfo& classInfo() const override;
  bool shouldSerialize(const std::string& member) const override;
  std::optional<std::string> classType(const std::string& member) const override;
  static const VISClassInfo& staticClassInfo();

 private:
  std::vector<std::string> fonts_;
};
