/*
 * Keeps one set of phrases per connection and remembers the one to use for the main user
 * interface. updateTokens fetches a connection's tokens, fills its localization, and stores it
 * both under the connection's key and as the last one. It does not tell the observers;
 * localizeMainUserInterface does that as a separate step, so it belongs after the update. One
 * mutex guards the map, the last localization and the observers, and it is not held during the
 * fetch or while observers run.
 */
#include "app/VISLocalizationManager.h"

#include <utility>
#include <vector>

#include "foundation/VISLogging.h"
#include "server/VISConfigurationManagers.h"
#include "server/VISGlobalConfiguration.h"
#include "server/VISOrviaCommunications.h"
#include "server/VISWebServiceIdentifier.h"

namespace {

// The returned function reads the flag anew at each call, so a later change of configuration takes
// effect. It holds the manager weakly, so localizations carrying a copy do not keep it alive; once
// the manager or its global configuration is gone, the flag reads false.
VISOrviaLocalization::DebugFlag debugFlagOf(std::shared_ptr<VISConfigurationManagers> manager) {
  if (!manager) return [] { return false; };
  std::weak_ptr<VISConfigurationManagers> weak = manager;
  return [weak] {
    auto configuration = weak.lock();
    auto global = configuration ? configuration->globalConfiguration() : nullptr;
    return global && global->localisationDebug();
  };
}

}  // namespace

VISLocalizationManager::VISLocalizationManager(
    std::shared_ptr<VISLogging> log, std::shared_ptr<VISConfigurationManagers> configurationManager,
    std::shared_ptr<VISApplicationWrappers> application,
    VISOrviaLocalization::DebugFlag localisationDebug)
    : log_(std::move(log)),
      configurationManager_(std::move(configurationManager)),
      application_(std::move(application)),
      localisationDebug_(localisationDebug ? std::move(localisationDebug)
                                           : debugFlagOf(configurationManager_)) {
  // Needs localisationDebug_ and application_, which the initializer list has already set. The
  // last localization starts as the same object, so it is not null even before the first update.
  defaultFallback_ = newLocalization();
  lastLocalization_ = defaultFallback_;
}

std::shared_ptr<VISOrviaLocalization> VISLocalizationManager::newLocalization() const {
  return std::make_shared<VISOrviaLocalization>(localisationDebug_, application_);
}

std::string VISLocalizationManager::connectionKey(const VISWebServiceIdentifier& identifier) {
  return std::to_string(static_cast<unsigned long>(identifier.hash()));
}

std::shared_ptr<VISOrviaLocalization> VISLocalizationManager::getLocalization(
    const std::shared_ptr<VISWebServiceIdentifier>& identifier) {
  return localizationFor(identifier.get());
}

std::shared_ptr<VISOrviaLocalization> VISLocalizationManager::localizationFor(
    const VISWebServiceIdentifier* identifier) {
  // No identifier means no connection, which shares the one fallback object.
  if (!identifier) return defaultFallback_;
  {
    std::lock_guard lock(localizationLocker_);
    auto found = localizations_.find(connectionKey(*identifier));
    if (found != localizations_.end()) return found->second;
  }
  // An unknown connection gets a fresh object that is not stored: two such calls return two
  // different objects, and only updateTokens enters one in the map.
  return newLocalization();
}

bool VISLocalizationManager::updateTokens(std::shared_ptr<VISOrviaCommunications> connection,
                                          VISError* error) {
  if (log_) {
    log_->writeLogEntry("LOCALISATION", 0);
    log_->writeLogEntry("New/empty localisation dictionary for current user and connection", 1);
  }
  if (!connection) return false;
  std::string tokens;
  // A failed fetch leaves before anything is stored, so the phrases and the last localization stay
  // as they were.
  if (!connection->getLocalizationTokens(&tokens, error)) return false;
  std::shared_ptr<VISWebServiceIdentifier> identifier = connection->identifier();
  // Must run before the lock below is taken, because the lookup locks the same non-recursive
  // mutex. For a known connection it returns the object already in use, so its holders share the
  // refreshed phrases.
  std::shared_ptr<VISOrviaLocalization> localization = getLocalization(identifier);
  localization->updatePhrases(tokens);
  if (log_) {
    log_->writeLogEntry("Localisation phrase count: " + defaultTokenFilter() + " returned " +
                            std::to_string(localization->updatedTokensCount()) + " tokens",
                        2);
    if (localisationDebug_ && localisationDebug_()) {
      log_->writeLogEntry("Tokens and phrases:-", 2);
      localization->logLanguageData(*log_);
    }
  }
  std::lock_guard lock(localizationLocker_);
  if (identifier) localizations_[connectionKey(*identifier)] = localization;
  lastLocalization_ = localization;
  return true;
}

void VISLocalizationManager::localizeMainUserInterface() {
  std::vector<LocalizeObserver> observers;
  std::shared_ptr<VISOrviaLocalization> current;
  {
    std::lock_guard lock(localizationLocker_);
    // Copies the observers in the order of their ids, which is the order they were added. One that
    // is removed during the round is still called in that round.
    for (const auto& [id, observer] : observers_) observers.push_back(observer);
    current = lastLocalization_;
  }
  // Observers run without the lock: they read phrases back through this manager.
  for (const LocalizeObserver& observer : observers) observer(current);
}

std::shared_ptr<VISOrviaLocalization> VISLocalizationManager::lastLocalization() const {
  std::lock_guard lock(localizationLocker_);
  return lastLocalization_;
}

void VISLocalizationManager::setLastLocalization(std::shared_ptr<VISOrviaLocalization> value) {
  std::lock_guard lock(localizationLocker_);
  // Null resets to the fallback, which keeps lastLocalization() from returning null.
  lastLocalization_ = value ? std::move(value) : defaultFallback_;
}

VISLocalizationManagers::ObserverId VISLocalizationManager::addLocalizeObserver(
    LocalizeObserver observer) {
  std::lock_guard lock(localizationLocker_);
  // Ids count up and are not handed out again after a removal, so an old id cannot remove a newer
  // observer.
  ObserverId id = nextObserverId_++;
  observers_[id] = std::move(observer);
  return id;
}

void VISLocalizationManager::removeLocalizeObserver(ObserverId id) {
  std::lock_guard lock(localizationLocker_);
  observers_.erase(id);
}
