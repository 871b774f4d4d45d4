/*
 * Collects received URIs and serves them as table rows, with mutex_ guarding both the list and the
 * reload callback. Adding a URI appends it and then triggers the reload on the calling thread.
 */
#include "app/qt/VISOrviaURIController.h"

#include <utility>

#include "app/VISOrviaURI.h"

VISOrviaURIController::VISOrviaURIController(std::function<void()> reloadTable)
    : reloadTable_(std::move(reloadTable)) {}

void VISOrviaURIController::addOrviaURIModel(std::shared_ptr<VISOrviaURI> uri) {
  // Null is dropped here, so cellText can dereference each stored entry unchecked.
  if (!uri) return;
  std::function<void()> reload;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    varnOrviaURIs_.push_back(std::move(uri));
    // Copied under the lock but called after it is released: a reload that reads rows through
    // cellText would otherwise block on the same mutex.
    reload = reloadTable_;
  }
  // The URL event runs on the main thread, so the table is reloaded directly.
  if (reload) reload();
}

void VISOrviaURIController::setReloadTable(std::function<void()> reloadTable) {
  std::lock_guard<std::mutex> lock(mutex_);
  reloadTable_ = std::move(reloadTable);
}

std::size_t VISOrviaURIController::numberOfRows() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return varnOrviaURIs_.size();
}

std::string VISOrviaURIController::cellText(std::size_t row, int column) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (row >= varnOrviaURIs_.size()) return {};
  const auto& uri = varnOrviaURIs_[row];
  switch (column) {
    case kUriColumn:
      return uri->varnOrviaString();
    case kDateColumn:
      return uri->lastReceivedDate();
    default:
      return {};
  }
}

std::vector<std::shared_ptr<VISOrviaURI>> VISOrviaURIController::varnOrviaURIs() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Returns a copy of the list, though its entries are still the shared URI objects.
  return varnOrviaURIs_;
}
