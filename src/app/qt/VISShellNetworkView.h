#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "webservice/VISNetworkViews.h"

class VISDocumentStatusController;
class VISOrviaNetworkControllers;
class VISWebServiceManagers;

// The network view as the shell shows it: the ports of the support-mode network table, and the
// connections of the documents' list, each named by the server and user of the web service on
// its port. Either may be gone by the time a service reports; it is then left out.
class VISShellNetworkView : public VISNetworkViews {
 public:
  VISShellNetworkView(std::weak_ptr<VISOrviaNetworkControllers> network,
                      std::weak_ptr<VISDocumentStatusController> documents);

  // The manager whose running services name a new port's server and user; until it is attached,
  // new ports reach the network table only.
  void attachWebServiceManager(std::weak_ptr<VISWebServiceManagers> manager);

  void addListener(const std::string& port, const std::string& protocol) override;
  void removeListener(const std::string& port) override;
  void updateListener(const std::string& port, const std::string& protocol,
                      const std::string& request, const std::string& response) override;

 private:
  std::shared_ptr<VISWebServiceManagers> webServiceManager() const;

  std::weak_ptr<VISOrviaNetworkControllers> network_;
  std::weak_ptr<VISDocumentStatusController> documents_;
  mutable std::mutex mutex_;
  std::weak_ptr<VISWebServiceManagers> manager_;
};
