/*
 * Declares the manager that maps each connection to its localization and informs observers when
 * the interface is to be localized again. Its dependencies are fixed at construction, and the
 * members declared after the mutex are the state that changes later.
 */
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/VISLocalizationManagers.h"
#include "foundation/VISOrviaLocalization.h"

class VISApplicationWrappers;
class VISConfigurationManagers;
class VISLogging;

class VISLocalizationManager : public VISLocalizationManagers {
 public:
  // localisationDebug reads the global configuration's flag; by default it is taken from the
  // configuration manager.
  VISLocalizationManager(std::shared_ptr<VISLogging> log,
                         std::shared_ptr<VISConfigurationManagers> configurationManager,
                         std::shared_ptr<VISApplicationWrappers> application,
                         VISOrviaLocalization::DebugFlag localisationDebug = {});

  std::shared_ptr<VISOrviaLocalization> getLocalization(
      const std::shared_ptr<VISWebServiceIdentifier>& identifier) override;
  std::shared_ptr<VISOrviaLocalization> localizationFor(
      const VISWebServiceIdentifier* identifier) override;
  // On false nothing has been replaced, so callers can go on with the earlier phrases.
  [[nodiscard]] bool updateTokens(std::shared_ptr<VISOrviaCommunications> connection,
                                  VISError* error = nullptr) override;
  void localizeMainUserInterface() override;
  std::shared_ptr<VISOrviaLocalization> lastLocalization() const override;
  void setLastLocalization(std::shared_ptr<VISOrviaLocalization> value) override;
  ObserverId addLocalizeObserver(LocalizeObserver observer) override;
  void removeLocalizeObserver(ObserverId id) override;

  std::shared_ptr<VISOrviaLocalization> defaultFallback() const { return defaultFallback_; }
  // "%lu" of the identity's hash: equal connections share one key.
  static std::string connectionKey(const VISWebServiceIdentifier& identifier);

 private:
  // Hands each new object the same debug flag and application wrappers.
  std::shared_ptr<VISOrviaLocalization> newLocalization() const;

  std::shared_ptr<VISLogging> log_;
  // Must stay declared before localisationDebug_: members are initialized in this order, and the
  // default flag is built from this member after the constructor's parameter has been moved from.
  std::shared_ptr<VISConfigurationManagers> configurationManager_;
  std::shared_ptr<VISApplicationWrappers> application_;
  VISOrviaLocalization::DebugFlag localisationDebug_;
  // Set once in the constructor and not reassigned, so it is read without the lock.
  std::shared_ptr<VISOrviaLocalization> defaultFallback_;

  // Mutable so that the const getter lastLocalization() can lock it.
  mutable std::mutex localizationLocker_;
  // Keyed by connectionKey(); filled only by a successful updateTokens.
  std::map<std::string, std::shared_ptr<VISOrviaLocalization>> localizations_;
  std::shared_ptr<VISOrviaLocalization> lastLocalization_;
  std::map<ObserverId, LocalizeObserver> observers_;
  ObserverId nextObserverId_ = 1;
};
