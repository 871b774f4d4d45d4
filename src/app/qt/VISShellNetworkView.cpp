/*
 * Passes the events of a port on to two displays that are held weakly, so this view keeps neither
 * alive. Opening and closing a port reach both the network table and the documents' list, while
 * updates reach the table only. Only the manager can be replaced after construction, so the mutex
 * guards that pointer alone.
 */
#include "app/qt/VISShellNetworkView.h"

#include "app/VISOrviaNetworkControllers.h"
#include "app/VISOrviaNetworkInfo.h"
#include "app/qt/VISDocumentStatusController.h"
#include "webservice/VISWebServiceManagers.h"

VISShellNetworkView::VISShellNetworkView(std::weak_ptr<VISOrviaNetworkControllers> network,
                                         std::weak_ptr<VISDocumentStatusController> documents)
    : network_(std::move(network)), documents_(std::move(documents)) {}

void VISShellNetworkView::attachWebServiceManager(std::weak_ptr<VISWebServiceManagers> manager) {
  std::lock_guard lock(mutex_);
  manager_ = std::move(manager);
}

std::shared_ptr<VISWebServiceManagers> VISShellNetworkView::webServiceManager() const {
  // The lock covers just the promotion to a shared pointer. The caller's copy then keeps the
  // manager alive while it is used without the mutex.
  std::lock_guard lock(mutex_);
  return manager_.lock();
}

void VISShellNetworkView::addListener(const std::string& port, const std::string& protocol) {
  if (auto controller = network_.lock()) {
    // A new port starts with an empty request and response; updateListener supplies them later.
    controller->addListenerToPort(port, std::make_shared<VISOrviaNetworkInfo>(protocol, "", ""));
  }
  auto documents = documents_.lock();
  auto manager = webServiceManager();
  if (documents && manager) documents->connectionOpened(port, manager->webServices());
}

void VISShellNetworkView::removeListener(const std::string& port) {
  if (auto controller = network_.lock()) controller->removeListenerForPort(port);
  if (auto documents = documents_.lock()) documents->connectionClosed(port);
}

void VISShellNetworkView::updateListener(const std::string& port, const std::string& protocol,
                                         const std::string& request, const std::string& response) {
  if (auto controller = network_.lock()) {
    controller->updateListenerForPort(
        port, std::make_shared<VISOrviaNetworkInfo>(protocol, request, response));
  }
}
