#include "foundation/VISParameterHelpers.h"

#include "foundation/VISAutomationManagerNumberCodec.h"
#include "foundation/VISErrors.h"
#include "foundation/VISPointerHelpers.h"
#include "foundation/VISStringHelpers.h"

bool VISParameterHelpers::validateKey(const std::optional<std::string>& key, VISError* error) {
  if (!key) {
    VISErrors::setError(error, 1000, "The supplied key is nil");
    return false;
  }
  if (key->empty()) {
    VISErrors::setError(error, 1004, "The key is empty");
    return false;
  }
  return true;
}

bool VISParameterHelpers::getStringParameter(const VISParameterMap& parameters,
                                             const std::string& name, std::string* into,
                                             VISError* error) {
  if (!validateKey(name, error)) return false;
  auto entry = parameters.find(VISStringHelpers::toLower(name));
  if (entry == parameters.end()) {
    VISErrors::setError(error, 1000, "The key: " + name + " has a nil value");
    return false;
  }
  if (entry->second.empty()) {
    VISErrors::setError(error, 1004, "The key: " + name + " has an empty value");
    return false;
  }
  VISPointerHelpers::set(into, entry->second);
  return true;
}

bool VISParameterHelpers::getNumberParameter(const VISParameterMap& parameters,
                                             const std::string& name, VISNumber* into,
                                             VISError* error) {
  return getNumberParameter(parameters, name, into, false, error);
}

bool VISParameterHelpers::getAutomationManagerNumberParameter(const VISParameterMap& parameters,
                                                              const std::string& name,
                                                              VISNumber* into, VISError* error) {
  return getNumberParameter(parameters, name, into, true, error);
}

bool VISParameterHelpers::getNumberParameter(const VISParameterMap& parameters,
                                             const std::string& name, VISNumber* into,
                                             bool allowAutomationManagerEncoding, VISError* error) {
  std::string text;
  if (!getStringParameter(parameters, name, &text, error)) return false;
  // Plain decimal notation in the C locale: the ids in our URIs never carry grouping signs.
  if (std::optional<VISNumber> number = VISNumber::parse(text)) {
    VISPointerHelpers::set(into, *number);
    VISErrors::setNilError(error);
    return true;
  }
  if (allowAutomationManagerEncoding) {
    if (!VISAutomationManagerNumberCodec::decode(text, into, error)) return false;
    VISErrors::setNilError(error);
    return true;
  }
  VISErrors::setError(error, 1003, "The key: " + name + " is not a number");
  return false;
}
