#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "security/VISCryptographyManagers.h"
#include "webservice/VISHTTPMessage.h"

class VISLogging;

// The values attached to one server instance and read by its connections. Written before the
// server starts, only read afterwards.
struct VISLocalHTTPServerContext {
  // May be called later and from any thread; a completion that is dropped uncalled answers 404.
  using MessageCompletion = std::function<void(const VISHTTPMessage& response)>;
  // Takes the request over, so that its body is not copied.
  using MessageHandler = std::function<void(VISHTTPMessage request, MessageCompletion completion)>;

  std::map<std::string, MessageHandler> handlers;  // by HTTP method
  bool secure = false;
  std::optional<VISServerIdentity> identity;
  std::shared_ptr<VISLogging> log;
};
