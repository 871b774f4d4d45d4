#include "app/VISAutomationManagerCommandFactory.h"

#include <strings.h>

#include <utility>

#include "app/VISAutomationManagerCommandInfo.h"
#include "app/VISURL.h"
#include "foundation/VISErrors.h"
#include "foundation/VISPointerHelpers.h"

VISAutomationManagerCommandFactory::VISAutomationManagerCommandFactory(VISCommandContext context,
                                                                       LoginCreator loginCreator)
    : context_(std::move(context)), loginCreator_(std::move(loginCreator)) {}

bool VISAutomationManagerCommandFactory::getCommand(
    const std::string& uri, std::shared_ptr<VISAutomationManagerCommandInfo>* into,
    VISError* error) {
  VISError local;
  if (!error) error = &local;
  VISPointerHelpers::set(into, nullptr);
  std::optional<VISURL> url = VISURL::parse(uri);
  if (!url) return VISErrors::fail(error, VISErrorBadRequest, "URL is invalid");
  if (url->pathComponents().size() <= 2) {
    return VISErrors::fail(error, VISErrorBadRequest, "An AM command is not specified");
  }
  const std::string& name = url->pathComponents()[2];
  if (strcasecmp(name.c_str(), "Login") != 0 || !loginCreator_) {
    VISPointerHelpers::set(into,
                           std::make_shared<VISAutomationManagerCommandInfo>(name, context_.log));
    return VISErrors::fail(error, VISErrorNotFound,
                           "The AM command: " + name + " is not supported");
  }
  std::shared_ptr<VISAutomationManagerCommandInfo> login = loginCreator_(uri, context_, error);
  VISPointerHelpers::set(into, login);
  if (!login && error->empty()) {
    VISErrors::setError(error, VISErrorBadRequest, "The login command could not be created");
  }
  return login && error->empty();
}
