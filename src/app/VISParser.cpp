#include "app/VISParser.h"

#include <strings.h>

#include <cstring>
#include <utility>

#include "app/VISAutomationManagerCommandInfo.h"
#include "app/VISOrviaURI.h"
#include "app/VISOrviaURIControllers.h"
#include "app/VISURL.h"
#include "foundation/VISApplicationWrappers.h"
#include "foundation/VISErrors.h"
#include "foundation/VISLogging.h"
#include "foundation/VISNotificationManagers.h"
#include "foundation/VISSecretMasking.h"
#include "foundation/VISSerialQueue.h"
#include "foundation/VISSystemWrappers.h"

namespace {

// Length of "varnorvia://Command/Launch/": the launch target starts there whatever precedes it.
constexpr std::size_t kLaunchPrefixLength = 27;

const char* kLaunchExample = "varnorvia://Command/Launch/http%3A%2F%2Fwww.example.com%2F";

std::string trimSlashes(const std::string& text) {
  std::size_t first = text.find_first_not_of('/');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of('/') - first + 1);
}

bool startsWithIgnoringCase(const std::string& text, std::size_t at, const char* prefix) {
  std::size_t length = std::strlen(prefix);
  return text.size() >= at + length && strncasecmp(text.c_str() + at, prefix, length) == 0;
}

// A launch target arrives percent-encoded: its "?", "=" and "&" are "%3F", "%3D" and "%26", so
// the masking of plain query parameters does not see a session id in it.
std::string maskEncodedSessionIds(std::string text) {
  static const char* kName = "sessionid%3d";
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (!startsWithIgnoringCase(text, at, kName)) continue;
    std::size_t start = at + std::strlen(kName);
    std::size_t end = start;
    while (end < text.size() && text[end] != '&' && text[end] != '#' &&
           !startsWithIgnoringCase(text, end, "%26") && !startsWithIgnoringCase(text, end, "%23")) {
      ++end;
    }
    std::string masked = VISSecretMasking::maskSessionId(text.substr(start, end - start));
    text.replace(start, end - start, masked);
    at = start + masked.size();
  }
  return text;
}

std::string maskedForLog(const std::string& text) {
  return maskEncodedSessionIds(VISSecretMasking::maskSessionIdInURI(text));
}

bool isWebScheme(const std::string& scheme) {
  return strcasecmp(scheme.c_str(), "http") == 0 || strcasecmp(scheme.c_str(), "https") == 0;
}

}  // namespace

std::shared_ptr<VISParser> VISParser::create(
    VISCommandContext context, VISAutomationManagerCommandFactory::LoginCreator loginCreator,
    VISError* error) {
  if (!context.webServiceManager) {
    VISErrors::setError(error, VISErrorMissingValue, "Parse cannot be initialised with nil");
    return nullptr;
  }
  return std::make_shared<VISParser>(std::move(context), std::move(loginCreator));
}

VISParser::VISParser(VISCommandContext context,
                     VISAutomationManagerCommandFactory::LoginCreator loginCreator)
    : context_(std::move(context)) {
  commandFactory_ =
      std::make_unique<VISAutomationManagerCommandFactory>(context_, std::move(loginCreator));
  preParseCommandsMapping_ = {
      {"AM", [](VISParser& p, const std::string& uri) { p.processAutomationManagerCommand(uri); }},
      {"InstallCompleted", [](VISParser& p, const std::string&) { p.processInstallCompleted(); }},
      {"Launch", [](VISParser& p, const std::string& uri) { p.processLaunch(uri); }},
      {"QuickTest", [](VISParser& p, const std::string&) { p.processQuickTest(); }},
  };
}

void VISParser::logLine(const std::string& message, long indentation) const {
  if (context_.log) context_.log->writeLogEntry(message, indentation);
}

void VISParser::handleGetURLEvent(const std::optional<std::string>& uri, VISURLEventReply* reply) {
  logLine("Process Varn URI", 1);
  if (!uri) {
    logLine("Launched but URI is nil - nothing to parse", 0);
    updateReplyEvent(reply, kReplyURIIsNil, "URI is nil");
    return;
  }
  VISError error;
  if (!parse(*uri, &error)) {
    logLine("Unable to parse the URI.  Error: " + error.description, 0);
    updateReplyEvent(reply, kReplyURINotParsable, "URI is not parsable");
  }
}

void VISParser::updateReplyEvent(VISURLEventReply* reply, int32_t code,
                                 const std::string& description) {
  if (!reply || reply->isNullDescriptor || code == 0 || description.empty()) return;
  reply->errorNumber = code;
  reply->errorText = description;
}

bool VISParser::parse(const std::string& uri, VISError* error) {
  const std::string masked = maskedForLog(uri);
  logLine("Parse: " + masked, 2);
  if (context_.orviaURIController) {
    context_.orviaURIController->addOrviaURIModel(std::make_shared<VISOrviaURI>(masked));
  }
  std::optional<VISURL> url = VISURL::parse(uri);
  if (!url || url->pathComponents().size() < 2) {
    return VISErrors::fail(error, VISErrorBadRequest,
                           "The URI does not contain enough path components");
  }
  auto entry = preParseCommandsMapping_.find(trimSlashes(url->pathComponents()[1]));
  if (entry == preParseCommandsMapping_.end()) {
    return VISErrors::fail(error, VISErrorBadRequest, "No valid pre-parse command found");
  }
  if (!entry->second) {
    logLine("Unsupported request.", 2);
    return VISErrors::fail(error, VISErrorBadRequest,
                           "The parser does not respond to the selector");
  }
  Operation operation = entry->second;  // the table may change while the command runs
  operation(*this, uri);
  return true;
}

void VISParser::processAutomationManagerCommand(const std::string& uri) {
  logLine("Message received - communication method is Automation Manager...", 2);
  std::shared_ptr<VISAutomationManagerCommandInfo> command;
  VISError error;
  if (!commandFactory_->getCommand(uri, &command, &error)) {
    logLine(
        "Unable to extract the command parameters from the URI query.  Error: " + error.description,
        0);
    return;
  }
  command->setLog(context_.log);
  auto execute = [command, log = context_.log] {
    VISError executeError;
    if (!command->execute(&executeError) && log) {
      log->writeLogEntry("There was a problem executing the Automation Manager command.  Error: " +
                             executeError.description,
                         0);
    }
  };
  if (context_.commandQueue) {
    context_.commandQueue->post(execute);
  } else {
    execute();
  }
}

void VISParser::processLaunch(const std::string& uri) {
  logLine("Launch command received", 2);
  if (uri.size() <= kLaunchPrefixLength) {
    logLine(std::string("There was no launch path. Expected a URL after Launch path component, "
                        "for example ") +
                kLaunchExample,
            2);
    return;
  }
  const std::string raw = uri.substr(kLaunchPrefixLength);
  std::optional<std::string> decoded = VISURL::percentDecode(raw);
  // Launch targets are web pages that may carry a session in their query.
  logLine("Raw command to execute:       " + maskedForLog(raw), 3);
  const std::string shown = VISSecretMasking::maskSessionIdInURI(decoded.value_or(raw));
  logLine("Unescaped command to execute: " + shown, 3);
  std::optional<VISURL> target = decoded ? VISURL::parse(*decoded) : std::nullopt;
  if (!target) {
    logLine("The command is not a valid URI: " + shown, 2);
    return;
  }
  if (target->scheme().empty()) {
    logLine("Launch aborted. The URI scheme was not specified. HTTP or HTTPS scheme is required",
            2);
    return;
  }
  if (!isWebScheme(target->scheme())) {
    logLine("Launch aborted. The URI scheme (" + target->scheme() +
                ") is not a supported type, HTTP or HTTPS",
            2);
    return;
  }
  logLine("The URI scheme is a supported type, HTTP or HTTPS", 2);
  logLine("Executing with default browser...", 2);
  // Schemes are case-insensitive; the desktop's handler lookup expects them in lower case.
  std::string address = *decoded;
  for (std::size_t i = 0; i < target->scheme().size(); ++i) {
    address[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(address[i])));
  }
  VISError error;
  if (context_.system && context_.system->openURL(address, 0, &error)) {
    logLine("Executed successfully", 2);
  } else {
    logLine("Execution failed: " + error.description, 2);
  }
}

void VISParser::processQuickTest() {
  logLine("Test message received from a webpage or during installation", 2);
  if (!context_.notifier) return;
  std::string title = context_.application ? context_.application->appNameAndVersion() : "";
  context_.notifier->show(
      std::string("Test successful. The software is installed and functioning correctly"), title,
      VISNotificationTypeInformation);
}

void VISParser::processInstallCompleted() {
  if (!context_.notifier) return;
  std::string name =
      context_.application ? context_.application->applicationName() : "Orvia Desktop Agent";
  std::string title = context_.application ? context_.application->appNameAndVersion() : name;
  context_.notifier->show("The " + name + " has been installed successfully", title,
                          VISNotificationTypeInformation);
}
