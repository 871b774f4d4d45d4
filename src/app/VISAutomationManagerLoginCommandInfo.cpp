#include "app/VISAutomationManagerLoginCommandInfo.h"

#include <strings.h>

#include <algorithm>

#include "app/VISAutomationManagerLoginCommandInfoValidator.h"
#include "app/VISURL.h"
#include "foundation/VISAutomationManagerNumberCodec.h"
#include "foundation/VISBase64.h"
#include "foundation/VISErrors.h"
#include "foundation/VISLocalizationManagers.h"
#include "foundation/VISLogging.h"
#include "foundation/VISNotificationManagers.h"
#include "foundation/VISNumber.h"
#include "foundation/VISOrviaLocalization.h"
#include "foundation/VISParameterHelpers.h"
#include "foundation/VISPointerHelpers.h"
#include "foundation/VISSecretMasking.h"
#include "foundation/VISStringHelpers.h"
#include "jobs/VISJobManagers.h"
#include "json/VISClassInfoBuilder.h"
#include "server/VISAutomationManagerCommunication.h"
#include "server/VISAutomationManagerHelpers.h"
#include "server/VISConfigurationManagers.h"
#include "server/VISOrviaCommunications.h"
#include "update/VISUpdateManagers.h"
#include "webservice/VISWebService.h"
#include "webservice/VISWebServiceManagers.h"

namespace {

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

std::string encoded(long value) {
  std::string text;
  if (!VISAutomationManagerNumberCodec::encode(VISNumber(value), &text)) {
    text = std::to_string(value);
  }
  return text;
}

// RFC 6265 cookie-octets: printable US-ASCII without blank, DQUOTE, comma, semicolon and
// backslash. The session id travels as a cookie value, so anything else would change the
// request (a line break starts a header of its own, ";" a cookie of its own).
bool isCookieValue(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    unsigned char octet = static_cast<unsigned char>(c);
    return octet >= 0x21 && octet <= 0x7E && octet != '"' && octet != ',' && octet != ';' &&
           octet != '\\';
  });
}

const std::vector<std::string> kSerializableProperties{"URL",      "sessionId",       "userId",
                                                       "domainId", "domainProfileId", "languageId"};

}  // namespace

VISAutomationManagerLoginCommandInfo::VISAutomationManagerLoginCommandInfo()
    : VISAutomationManagerCommandInfo("Login", nullptr),
      serializableProperties_(kSerializableProperties),
      validator_(std::make_unique<VISAutomationManagerLoginCommandInfoValidator>(this)) {}

VISAutomationManagerLoginCommandInfo::~VISAutomationManagerLoginCommandInfo() = default;

std::shared_ptr<VISAutomationManagerLoginCommandInfo>
VISAutomationManagerLoginCommandInfo::initWithURL(const std::optional<std::string>& url,
                                                  const VISCommandContext& context,
                                                  VISError* error) {
  auto command = std::make_shared<VISAutomationManagerLoginCommandInfo>();
  command->log_ = context.log;
  command->context_ = context;
  command->originalVarnOrviaRestartURL_ = url.value_or("");
  if (!command->createURIQueryStringDictionary(url, error)) return nullptr;
  command->initializePortRange();
  if (!command->initializeConnectionInfo(error)) return nullptr;
  if (!command->validator_->validate(error)) return nullptr;
  if (!command->decodeSessionId(error)) return nullptr;
  VISErrors::setNilError(error);
  return command;
}

VISAutomationManagerCommandFactory::LoginCreator
VISAutomationManagerLoginCommandInfo::loginCreator() {
  return [](const std::string& uri, const VISCommandContext& context,
            VISError* error) -> std::shared_ptr<VISAutomationManagerCommandInfo> {
    return initWithURL(uri, context, error);
  };
}

bool VISAutomationManagerLoginCommandInfo::createURIQueryStringDictionary(
    const std::optional<std::string>& url, VISError* error) {
  if (!url) {
    return VISErrors::fail(error, VISErrorMissingValue, "The URL is nil");
  }
  std::optional<VISURL> parsed = VISURL::parse(*url);
  // The leading "/", "AM" and "Login".
  if (!parsed || parsed->pathComponents().size() < 3) {
    return VISErrors::fail(error, VISErrorBadRequest,
                           "The Automation Manager URI must have at least 3 parameters");
  }
  for (const std::string& piece : split(parsed->query().value_or(""), '&')) {
    std::vector<std::string> parts = split(piece, '=');
    if (parts.size() == 2) {
      parameters_[VISStringHelpers::toLower(parts[0])] = parts[1];
    } else if (parts.size() > 2) {
      std::string name = VISStringHelpers::toLower(parts[0]);
      std::string value = piece.substr(piece.find('=') + 1);
      if (!name.empty() && !value.empty()) parameters_[name] = value;
    }
  }
  return true;
}

bool VISAutomationManagerLoginCommandInfo::getStringParameter(const std::string& name,
                                                              std::string* into,
                                                              VISError* error) const {
  return VISParameterHelpers::getStringParameter(parameters_, name, into, error);
}

bool VISAutomationManagerLoginCommandInfo::getNumberParameter(const std::string& name, long* into,
                                                              bool allowEncoding,
                                                              VISError* error) const {
  VISNumber number;
  if (!VISParameterHelpers::getNumberParameter(parameters_, name, &number, allowEncoding, error)) {
    return false;
  }
  VISPointerHelpers::set(into, static_cast<long>(number.int64Value()));
  return true;
}

void VISAutomationManagerLoginCommandInfo::initializePortRange() {
  long from = 0, to = 0;
  bool haveFrom = getNumberParameter("portFrom", &from, false, nullptr);
  bool haveTo = getNumberParameter("portTo", &to, false, nullptr);
  portFrom_ = kDefaultPortFrom;
  portTo_ = kDefaultPortTo;
  if (haveFrom && haveTo && from >= 1 && from <= 65535 && to <= 65535 && to >= from) {
    portFrom_ = from;
    portTo_ = to;
  }
}

bool VISAutomationManagerLoginCommandInfo::initializeConnectionInfo(VISError* error) {
  std::string url, session;
  long user = 0, domain = 0, profile = 0, language = 0;
  if (!getStringParameter("url", &url, error) ||
      !getStringParameter("sessionId", &session, error) ||
      !getNumberParameter("userId", &user, true, error) ||
      !getNumberParameter("domainId", &domain, true, error) ||
      !getNumberParameter("domainProfileId", &profile, true, error) ||
      !getNumberParameter("languageId", &language, true, error)) {
    return false;
  }
  std::string skip;
  bool haveSkip = getStringParameter("skipUpdateCheck", &skip, nullptr);
  URL_.reset();
  if (std::optional<std::string> decoded = VISURL::percentDecode(url)) {
    std::optional<VISURL> parsed = VISURL::parse(*decoded);
    if (parsed && !parsed->scheme().empty()) URL_ = parsed->text();
  }
  sessionId_ = session;
  userId_ = user;
  domainId_ = domain;
  domainProfileId_ = profile;
  languageId_ = language;
  skipUpdateCheck_ = haveSkip && strcasecmp(skip.c_str(), "true") == 0;
  return true;
}

bool VISAutomationManagerLoginCommandInfo::decodeSessionId(VISError* error) {
  std::string decoded;
  VISError decodeError;
  if (!VISBase64::decode(sessionId_.value_or(""), VISBase64::kUTF8Encoding, &decoded,
                         &decodeError)) {
    // The decoder quotes the text it could not read, which is the session id itself.
    const std::string raw = sessionId_.value_or("");
    const std::string reason = VISStringHelpers::replaceAll(decodeError.description, raw,
                                                            VISSecretMasking::maskSessionId(raw));
    return VISErrors::fail(error, VISErrorUndecodable, "Cannot decode sessionId: " + reason);
  }
  if (!isCookieValue(decoded)) {
    return VISErrors::fail(error, VISErrorUndecodable,
                           "The sessionId holds characters that a cookie cannot carry: " +
                               VISSecretMasking::maskSessionId(sessionId_.value_or("")));
  }
  sessionId_ = decoded;
  return true;
}

void VISAutomationManagerLoginCommandInfo::writeLog(const std::string& message,
                                                    long indentation) const {
  if (log_) log_->writeLogEntry(message, indentation);
}

void VISAutomationManagerLoginCommandInfo::writeParameterLog() const {
  const std::pair<const char*, std::string> lines[] = {
      {"Url             : ", URL()},
      {"SessionId       : ", VISSecretMasking::maskSessionId(sessionId())},
      {"UserId          : ", std::to_string(userId_)},
      {"DomainId        : ", std::to_string(domainId_)},
      {"DomainProfileId : ", std::to_string(domainProfileId_)},
      {"LanguageId      : ", std::to_string(languageId_)},
      {"PortFrom        : ", std::to_string(portFrom_)},
      {"PortTo          : ", std::to_string(portTo_)},
  };
  for (const auto& [label, value] : lines) writeLog(label + value, 3);
}

void VISAutomationManagerLoginCommandInfo::updateConfiguration(
    const std::shared_ptr<VISOrviaCommunications>& connection) {
  writeLog("READ CONFIGURATION SETTINGS", 1);
  VISError error;
  if (context_.configurationManager &&
      context_.configurationManager->updateConfiguration(connection, &error)) {
    return;
  }
  writeLog("Unable to process the configuration settings", 1);
  writeLog("ERROR applying configuration:", 1);
  writeLog("Error code: " + std::to_string(error.code) + "  Description: " + error.description, 2);
}

bool VISAutomationManagerLoginCommandInfo::notifyOrviaForConnection(
    const std::shared_ptr<VISOrviaCommunications>& connection, long port, VISError* error) {
  writeLog("Notify Orvia that we are listening on port " + std::to_string(port), 1);
  if (connection && connection->notifyOrviaDesktopAgentPortSuccess(port, error)) {
    writeLog("Port notification to Orvia was successful", 1);
    return true;
  }
  if (!connection)
    VISErrors::setError(error, VISErrorMissingValue, "The Automation Manager client is missing");
  if (context_.webServiceManager) {
    context_.webServiceManager->stopWebService(shared_from_this());
  }
  writeLog("Port closed due to an error communicating with Orvia", 1);
  return false;
}

bool VISAutomationManagerLoginCommandInfo::execute(VISError* error) {
  writeLog("Login URI received", 2);
  writeParameterLog();
  writeLog("Security Mode", 2);
  bool secure = false;
  if (std::optional<VISURL> parsed = VISURL::parse(URL())) {
    secure = strcasecmp(parsed->scheme().c_str(), "https") == 0;
  }
  writeLog(secure ? "Secure - using HTTPS" : "Unsecure - not using HTTPS", 3);
  auto name = parameters_.find("browsername");
  auto version = parameters_.find("browserversion");
  if (name != parameters_.end() && version != parameters_.end()) {
    writeLog("Browser Details", 2);
    writeLog("Name    : " + name->second, 3);
    writeLog("Version : " + version->second, 3);
  } else {
    writeLog("No browser details supplied", 2);
  }
  if (context_.approveServer && !context_.approveServer(URL(), error)) return false;

  auto self = shared_from_this();
  std::shared_ptr<VISOrviaCommunications> connection =
      context_.communications
          ? context_.communications(self, context_.orviaServer)
          : std::make_shared<VISAutomationManagerCommunication>(self, context_.orviaServer);
  updateConfiguration(connection);

  std::shared_ptr<VISOrviaLocalization> localization;
  if (context_.localizer) {
    (void)context_.localizer->updateTokens(connection, nullptr);
    context_.localizer->localizeMainUserInterface();
    localization = context_.localizer->getLocalization(self);
  }
  auto notify = [&](const std::string& text, long type) {
    if (context_.notifier && localization) {
      context_.notifier->show(text, localization->appNameAndVersionLocalized(), type);
    }
  };
  if (localization) notify(localization->connecting(), VISNotificationTypeInformation);

  if (context_.updater) {
    if (context_.updater->update(self, localization)) return true;
    if (!context_.updater->checkMajorVersionCompatibility(self, localization, error)) {
      return false;
    }
  }

  std::shared_ptr<VISWebService> webService;
  if (!context_.webServiceManager ||
      !context_.webServiceManager->startWebService(self, &webService, error)) {
    if (!context_.webServiceManager) {
      VISErrors::setError(error, VISErrorMissingValue, "Web service manager is missing");
    }
    writeLog("Notify Orvia that we could not open a port using special code " +
                 std::to_string(kNoPortFailureCode),
             1);
    if (connection)
      (void)connection->notifyOrviaDesktopAgentPortFailure(kNoPortFailureCode, nullptr);
    return false;
  }
  if (auto jobs = context_.webServiceManager->jobManager()) {
    // Saved jobs name their connection by this class; the reader makes it through the registry.
    registerClasses();
    jobs->reactivateBackgroundJobs(connection);
  }
  bool notified = notifyOrviaForConnection(connection, webService->port(), error);
  if (localization) {
    notify(notified ? localization->connected() : localization->connectionFailedBadResponse(),
           notified ? VISNotificationTypeInformation : VISNotificationTypeError);
  }
  return notified;
}

std::map<std::string, std::string>
VISAutomationManagerLoginCommandInfo::createConnectionQueryStringParameters() const {
  std::string user, domain;
  {
    std::lock_guard lock(encodedIdsMutex_);
    if (!encodedIds_ || encodedIds_->user != userId_ || encodedIds_->domain != domainId_ ||
        encodedIds_->profile != domainProfileId_) {
      encodedIds_ = EncodedIds{userId_, domainId_, domainProfileId_, encoded(userId_),
                               encoded(domainId_) + "-" + encoded(domainProfileId_)};
    }
    user = encodedIds_->userText;
    domain = encodedIds_->domainText;
  }
  return {{"USERID", std::move(user)},
          {"DOMAINID", std::move(domain)},
          {"TIMEZONE", VISAutomationManagerHelpers::systemTimeZoneOffset()},
          {"APPSESSIONID", sessionId()},
          {"LANGUAGEID", std::to_string(languageId_)}};
}

std::string VISAutomationManagerLoginCommandInfo::browserName() const {
  auto found = parameters_.find("browsername");
  return found == parameters_.end() ? "" : found->second;
}

bool VISAutomationManagerLoginCommandInfo::isEqual(const VISWebServiceIdentifier& other) const {
  auto login = dynamic_cast<const VISAutomationManagerLoginCommandInfo*>(&other);
  return login && URL_ == login->URL_ && userId_ == login->userId_ && domainId_ == login->domainId_;
}

std::size_t VISAutomationManagerLoginCommandInfo::hash() const {
  return std::hash<std::string>()(URL()) ^ std::hash<long>()(userId_) ^
         std::hash<long>()(domainId_);
}

const VISClassInfo& VISAutomationManagerLoginCommandInfo::staticClassInfo() {
  using Self = VISAutomationManagerLoginCommandInfo;
  auto number = [](long Self::*field) {
    return std::make_pair(
        [field](const Self& self) -> VISMemberValue { return VISNumber(self.*field); },
        [field](Self& self, const VISMemberValue& value) {
          auto parsed = std::get_if<VISNumber>(&value);
          self.*field = parsed ? static_cast<long>(parsed->int64Value()) : 0;
        });
  };
  auto [getUser, setUser] = number(&Self::userId_);
  auto [getDomain, setDomain] = number(&Self::domainId_);
  auto [getProfile, setProfile] = number(&Self::domainProfileId_);
  auto [getLanguage, setLanguage] = number(&Self::languageId_);
  static const VISClassInfo info =
      VISClassInfoBuilder<Self>("VISAutomationManagerLoginCommandInfo")
          .url("URL", &Self::URL_)
          .string("sessionId", &Self::sessionId_)
          .member("userId", VISMemberKind::Number, getUser, setUser)
          .member("domainId", VISMemberKind::Number, getDomain, setDomain)
          .member("domainProfileId", VISMemberKind::Number, getProfile, setProfile)
          .member("languageId", VISMemberKind::Number, getLanguage, setLanguage)
          .build();
  return info;
}

bool VISAutomationManagerLoginCommandInfo::shouldSerialize(const std::string& member) const {
  return std::find(serializableProperties_.begin(), serializableProperties_.end(), member) !=
         serializableProperties_.end();
}

std::optional<std::string> VISAutomationManagerLoginCommandInfo::classType(
    const std::string& /*member*/) const {
  return std::nullopt;
}

void VISAutomationManagerLoginCommandInfo::updateSerializableProperties() {
  serializableProperties_ = kSerializableProperties;
}

void VISAutomationManagerLoginCommandInfo::registerClasses() {
  VISClassRegistry::shared().add(staticClassInfo());
}
