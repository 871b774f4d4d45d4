#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/VISLogging.h"
#include "server/VISConfigurationManagers.h"
#include "server/VISGlobalConfiguration.h"
#include "server/VISOrviaConfiguration.h"

class VISConfigurationManager : public VISConfigurationManagers {
 public:
  // initWithLog:
  explicit VISConfigurationManager(std::shared_ptr<VISLogging> log);

  [[nodiscard]] bool getConfiguration(const std::shared_ptr<VISOrviaCommunications>& connection,
                                      std::shared_ptr<VISOrviaConfigurations>* into,
                                      VISError* error = nullptr) override;
  [[nodiscard]] bool updateConfiguration(const std::shared_ptr<VISOrviaCommunications>& connection,
                                         VISError* error = nullptr) override;
  std::shared_ptr<VISGlobalConfiguration> globalConfiguration() const override {
    return globalConfiguration_;
  }

  // The concrete configuration of the connection (made on first use).
  [[nodiscard]] bool getOrviaConfiguration(
      const std::shared_ptr<VISOrviaCommunications>& connection,
      std::shared_ptr<VISOrviaConfiguration>* into, VISError* error = nullptr);
  void logOrviaConfiguration(const VISOrviaConfiguration& configuration);
  void logGlobalConfiguration();
  // "True" / "False".
  static std::string boolString(bool value);

 private:
  [[nodiscard]] bool applyConfiguration(const std::string& settings, VISSerializable& object,
                                        VISError* error);

  std::shared_ptr<VISLogging> log_;
  std::mutex configurationLocker_;
  std::map<std::string, std::shared_ptr<VISOrviaConfiguration>> configurations_;
  std::shared_ptr<VISGlobalConfiguration> globalConfiguration_;
};
