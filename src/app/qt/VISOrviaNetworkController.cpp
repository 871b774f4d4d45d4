/*
 * Holds the latest record for each port and feeds the network table and the two content texts from
 * it. Adding, updating and removing are queued to the main thread, where trackPort and untrackPort
 * change the map under mutex_, bring the selection up to date and ask for a table reload. The
 * callbacks run with the mutex released, because the read methods they may call lock it again.
 * selectedPort_, the texts and the callbacks have no lock of their own and rely on main-thread
 * use.
 */
#include "app/qt/VISOrviaNetworkController.h"

#include <iterator>
#include <utility>

#include "app/VISOrviaNetworkInfo.h"
#include "foundation/VISMainThread.h"

VISOrviaNetworkController::VISOrviaNetworkController(std::shared_ptr<VISMainThread> mainThread)
    : mainThread_(std::move(mainThread)) {}

void VISOrviaNetworkController::addListenerToPort(
    const std::string& port, std::shared_ptr<VISOrviaNetworkInfo> networkInfo) {
  // An empty record stands in for null, since cellText and showSelection dereference the stored
  // pointer.
  if (!networkInfo) networkInfo = std::make_shared<VISOrviaNetworkInfo>();
  onMainThread([port, networkInfo](VISOrviaNetworkController& self) {
    self.trackPort(port, networkInfo, true);
  });
}

void VISOrviaNetworkController::removeListenerForPort(const std::string& port) {
  onMainThread([port](VISOrviaNetworkController& self) { self.untrackPort(port); });
}

void VISOrviaNetworkController::updateListenerForPort(
    const std::string& port, std::shared_ptr<VISOrviaNetworkInfo> networkInfo) {
  // Unlike adding, an update without a record changes nothing.
  if (!networkInfo) return;
  onMainThread([port, networkInfo](VISOrviaNetworkController& self) {
    self.trackPort(port, networkInfo, false);
  });
}

void VISOrviaNetworkController::onMainThread(
    std::function<void(VISOrviaNetworkController&)> change) {
  std::weak_ptr<VISOrviaNetworkController> weak = weak_from_this();
  if (weak.expired()) {
    // Not owned by a shared pointer: nothing can outlive it but the queue, so run it there.
    mainThread_->post([this, change] { change(*this); });
    return;
  }
  // The queue holds a weak reference, so a waiting change does not prolong the controller's life;
  // lock() then keeps it alive until the change has finished.
  mainThread_->post([weak, change] {
    if (auto self = weak.lock()) change(*self);
  });
}

void VISOrviaNetworkController::trackPort(const std::string& port,
                                          std::shared_ptr<VISOrviaNetworkInfo> networkInfo,
                                          bool addIfMissing) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = trackedPorts_.find(port);
    if (found == trackedPorts_.end()) {
      // A service that already stopped may still finish a request: its record is dropped.
      if (!addIfMissing) return;
      trackedPorts_.emplace(port, std::move(networkInfo));
    } else {
      // Adding a port that is already tracked replaces its record, so a port never has two rows.
      found->second = std::move(networkInfo);
    }
  }
  // Stays outside the block above: showSelection locks mutex_, and a std::mutex must not be locked
  // twice by one thread. With no selection the comparison is false.
  if (selectedPort_ == port) showSelection();
  changed();
}

void VISOrviaNetworkController::untrackPort(const std::string& port) {
  bool empty = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    trackedPorts_.erase(port);
    empty = trackedPorts_.empty();
  }
  // The selection is held by port, not by row. With "5000" and "6000" tracked and "6000" selected,
  // removing "5000" keeps the selection and selectedRow goes from 1 to 0; removing "6000" clears
  // it and both texts.
  if (empty || selectedPort_ == port) {
    selectedPort_.reset();
    setContent({}, {});
  }
  changed();
}

std::size_t VISOrviaNetworkController::numberOfTrackedPorts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return trackedPorts_.size();
}

void VISOrviaNetworkController::setReloadTable(std::function<void()> reloadTable) {
  reloadTable_ = std::move(reloadTable);
}

void VISOrviaNetworkController::setShowContent(ShowContent showContent) {
  showContent_ = std::move(showContent);
}

std::size_t VISOrviaNetworkController::numberOfRows() const {
  return numberOfTrackedPorts();
}

std::vector<std::string> VISOrviaNetworkController::sortedPorts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> ports;
  // The map's key order is the row order, and it compares text: "10000" comes before "9000".
  // cellText and selectedRow count through the same map, so the row numbers agree.
  for (const auto& [port, info] : trackedPorts_) ports.push_back(port);
  return ports;
}

std::string VISOrviaNetworkController::cellText(std::size_t row, int column) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Must come before std::next, which may not step past the end; a view can still ask for a row
  // that has just been removed.
  if (row >= trackedPorts_.size()) return {};
  auto entry = std::next(trackedPorts_.begin(), static_cast<long>(row));
  const VISOrviaNetworkInfo& info = *entry->second;
  switch (column) {
    case kProtocolColumn:
      return info.protocol;
    case kPortColumn:
      return entry->first;
    case kLastReceivedDateColumn:
      return info.lastReceivedDate();
    case kLastReceivedContentLengthColumn:
      return info.lastReceivedContentLength;
    default:
      return {};
  }
}

void VISOrviaNetworkController::selectRow(std::size_t row) {
  // Works on a copy, so the mutex is free again when showSelection needs it. A row past the end
  // counts as deselecting.
  auto ports = sortedPorts();
  if (row >= ports.size()) {
    clearSelection();
    return;
  }
  selectedPort_ = ports[row];
  showSelection();
}

void VISOrviaNetworkController::clearSelection() {
  selectedPort_.reset();
  setContent({}, {});
}

std::optional<std::size_t> VISOrviaNetworkController::selectedRow() const {
  if (!selectedPort_) return std::nullopt;
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = trackedPorts_.find(*selectedPort_);
  if (found == trackedPorts_.end()) return std::nullopt;
  return static_cast<std::size_t>(std::distance(trackedPorts_.begin(), found));
}

void VISOrviaNetworkController::changed() {
  if (reloadTable_) reloadTable_();
}

void VISOrviaNetworkController::showSelection() {
  std::shared_ptr<VISOrviaNetworkInfo> info;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = selectedPort_ ? trackedPorts_.find(*selectedPort_) : trackedPorts_.end();
    // Sharing the record keeps it alive after the lock is released, even if its map entry is
    // replaced.
    if (found != trackedPorts_.end()) info = found->second;
  }
  if (!info) {
    selectedPort_.reset();
    setContent({}, {});
    return;
  }
  setContent(info->lastReceivedRequestContent, info->lastReceivedResponseContent);
}

void VISOrviaNetworkController::setContent(const std::string& request,
                                           const std::string& response) {
  // Stored before the callback runs, so requestText and responseText already agree with what it is
  // given.
  requestText_ = request;
  responseText_ = response;
  if (showContent_) showContent_(requestText_, responseText_);
}
