#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/VISOrviaURIControllers.h"

class VISOrviaURI;

// The received URIs in arrival order, behind the support-mode URI table. The list only grows:
// support staff read it to see everything the browser sent, including URIs that failed.
class VISOrviaURIController : public VISOrviaURIControllers {
 public:
  enum Column { kUriColumn = 0, kDateColumn = 1, kColumnCount = 2 };

  // `reloadTable` is the application object's updateURITableView; it may be empty.
  explicit VISOrviaURIController(std::function<void()> reloadTable = nullptr);

  void addOrviaURIModel(std::shared_ptr<VISOrviaURI> uri) override;
  void setReloadTable(std::function<void()> reloadTable);

  std::size_t numberOfRows() const;
  // The cell text ("uriNameCell" / "uriDateCell"); empty text outside the table.
  std::string cellText(std::size_t row, int column) const;
  std::vector<std::shared_ptr<VISOrviaURI>> varnOrviaURIs() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<VISOrviaURI>> varnOrviaURIs_;
  std::function<void()> reloadTable_;
};
