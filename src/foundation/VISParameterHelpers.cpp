#include "foundation/VISParameterHelpers.h"

#include "foundation/VISAutomationManagerNumberCodec.h"
#include "foundation/VISErrors.h"
#include "foundation/VISPointerHelpers.h"
#include "foundation/VISStringHelpers.h"

bool VISParameterHelpers::validateKey(const std::optional<std::string>& key, VISError* error) {
  if (!key) {
    return VISErrors::fail(error, VISErrorMissingValue, "The supplied key is nil");
  }
  if (key->empty()) {
    return VISErrors::fail(error, VISErrorEmptyValue, "The key is empty");
  }
  return true;
}

bool VISParameterHelpers::getStringParameter(const VISParameterMap& parameters,
                                             const std::string& name, std::string* into,
                                             VISError* error) {
  if (!validateKey(name, error)) return false;
  auto entry = parameters.find(VISStringHelpers::toLower(name));
  if (entry == parameters.end()) {
    return VISErrors::fail(error, VISErrorMissingValue, "The key: " + name + " has a nil value");
  }
  if (entry->second.empty()) {
    return VISErrors::fail(error, VISErrorEmptyValue, "The key: " + name + " has an empty value");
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
  return VISErrors::fail(error, VISErrorNotANumber, "The key: " + name + " is not a number");
}
