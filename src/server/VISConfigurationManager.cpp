#include "server/VISConfigurationManager.h"

#include "foundation/VISErrors.h"
#include "foundation/VISGeneral.h"
#include "foundation/VISPointerHelpers.h"
#include "json/VISJsonSerializer.h"
#include "server/VISOrviaCommunications.h"

namespace {

void registerClasses() {
  VISClassRegistry::shared().add(VISOrviaCompatibleVersion::staticClassInfo());
  VISClassRegistry::shared().add(VISOrviaConfiguration::staticClassInfo());
  VISClassRegistry::shared().add(VISGlobalConfiguration::staticClassInfo());
}

std::string join(const std::vector<std::string>& items, const std::string& separator) {
  std::string result;
  for (const auto& item : items) {
    if (!result.empty()) result += separator;
    result += item;
  }
  return result;
}

}  // namespace

VISConfigurationManager::VISConfigurationManager(std::shared_ptr<VISLogging> log)
    : log_(std::move(log)), globalConfiguration_(std::make_shared<VISGlobalConfiguration>()) {
  registerClasses();
}

std::string VISConfigurationManager::boolString(bool value) {
  return VISGeneral::boolString(value);
}

bool VISConfigurationManager::getOrviaConfiguration(
    const std::shared_ptr<VISOrviaCommunications>& connection,
    std::shared_ptr<VISOrviaConfiguration>* into, VISError* error) {
  if (!connection)
    return VISErrors::fail(error, VISErrorMissingValue, "Connection must have a value");
  std::lock_guard lock(configurationLocker_);
  auto& entry = configurations_[connection->uniqueName()];
  if (!entry) entry = std::make_shared<VISOrviaConfiguration>();
  VISPointerHelpers::set(into, entry);
  return true;
}

bool VISConfigurationManager::getConfiguration(
    const std::shared_ptr<VISOrviaCommunications>& connection,
    std::shared_ptr<VISOrviaConfigurations>* into, VISError* error) {
  std::shared_ptr<VISOrviaConfiguration> configuration;
  if (!getOrviaConfiguration(connection, &configuration, error)) return false;
  VISPointerHelpers::set(into, configuration);
  return true;
}

bool VISConfigurationManager::applyConfiguration(const std::string& settings,
                                                 VISSerializable& object, VISError* error) {
  log_->writeLogEntry("Applying Orvia system settings...", 1);
  if (!VISJsonSerializer::populateObject(object, settings, error)) return false;
  log_->writeLogEntry("Applied Orvia system settings", 1);
  return true;
}

bool VISConfigurationManager::updateConfiguration(
    const std::shared_ptr<VISOrviaCommunications>& connection, VISError* error) {
  std::shared_ptr<VISOrviaConfiguration> configuration;
  if (!getOrviaConfiguration(connection, &configuration, error)) return false;
  std::string answer;
  if (!connection->getSystemSettings(&answer, error)) return false;
  std::string settings;
  if (!VISJsonSerializer::extractJSON(answer, &settings, "odaSettings", error)) return false;
  configuration->resetDefaults();
  if (!applyConfiguration(settings, *configuration, error)) return false;
  logOrviaConfiguration(*configuration);
  globalConfiguration_->resetDefaults();
  globalConfiguration_->setMaxLogFileSizeKB(std::nullopt);
  if (!applyConfiguration(settings, *globalConfiguration_, error)) return false;
  logGlobalConfiguration();
  return true;
}

void VISConfigurationManager::logOrviaConfiguration(const VISOrviaConfiguration& configuration) {
  std::vector<std::string> extensions = configuration.fileExtensionsToBlock();
  log_->writeLogEntry("Orvia configuration", 1);
  log_->writeLogEntry("Security", 2);
  log_->writeLogEntry(
      "Block unsafe files          = " + boolString(configuration.executablesOpeningBlocked()), 3);
  log_->writeLogEntry("Unsafe file types           = " +
                          (extensions.empty() ? std::string("(none)") : join(extensions, ", ")),
                      3);
  log_->writeLogEntry("Timeout", 2);
  log_->writeLogEntry("Non-graceful timeout        = " +
                          std::to_string(configuration.nonGracefulTimeoutMinutes()) + " minute(s)",
                      3);
  log_->writeLogEntry("Software Updater", 2);
  log_->writeLogEntry(
      "User prompt                 = " + boolString(configuration.softwareUpdatePrompt()), 3);
  for (const auto& installer : configuration.installers()) {
    log_->writeLogEntry(installer->operatingSystemDescription(), 3);
    std::string major = installer->majorVersion() ? installer->majorVersion()->text() : "(null)";
    log_->writeLogEntry("ODA required major version  = " + major, 4);
    log_->writeLogEntry(
        "ODA installer version       = " + installer->installerVersion().value_or("(null)"), 4);
  }
}

void VISConfigurationManager::logGlobalConfiguration() {
  const auto& global = *globalConfiguration_;
  log_->writeLogEntry("System configuration", 1);
  log_->writeLogEntry("Localisation", 2);
  log_->writeLogEntry("Debug = " + boolString(global.localisationDebug()), 3);
  log_->writeLogEntry("Log file", 2);
  std::string size;
  if (!global.maxLogFileSizeKB()) {
    size = "Default (" + std::to_string(VISGlobalConfiguration::kMaxLogFileSizeKBDefault) + ")";
  } else if (*global.maxLogFileSizeKB() <= 0) {
    size = "Unlimited";
  } else {
    size = std::to_string(*global.maxLogFileSizeKB());
  }
  log_->writeLogEntry("Maximum log size (KB) = " + size, 3);
}
