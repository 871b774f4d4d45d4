#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/VISOrviaNetworkControllers.h"

class VISMainThread;
class VISOrviaNetworkInfo;

// The local web services by port, behind the support-mode network table, and the request and
// response of the selected row. Web services report from their own threads; every change is
// queued to the main thread, where the table and the text views live.
class VISOrviaNetworkController : public VISOrviaNetworkControllers,
                                  public std::enable_shared_from_this<VISOrviaNetworkController> {
 public:
  enum Column {
    kProtocolColumn = 0,
    kPortColumn = 1,
    kLastReceivedDateColumn = 2,
    kLastReceivedContentLengthColumn = 3,
    kColumnCount = 4
  };
  // Shows the request and response texts of the selection (both empty: nothing selected).
  using ShowContent = std::function<void(const std::string& request, const std::string& response)>;

  explicit VISOrviaNetworkController(std::shared_ptr<VISMainThread> mainThread);

  void addListenerToPort(const std::string& port,
                         std::shared_ptr<VISOrviaNetworkInfo> networkInfo) override;
  void removeListenerForPort(const std::string& port) override;
  void updateListenerForPort(const std::string& port,
                             std::shared_ptr<VISOrviaNetworkInfo> networkInfo) override;
  std::size_t numberOfTrackedPorts() const override;

  // `reloadTable` is the application object's updateNetworkTableView, run on the main thread
  // after every change.
  void setReloadTable(std::function<void()> reloadTable);
  void setShowContent(ShowContent showContent);

  // Table side, main thread only. Rows are the port texts sorted as text.
  std::size_t numberOfRows() const;
  std::vector<std::string> sortedPorts() const;
  // The cell text ("networkProtocolCell", "networkPortCell", ...); empty outside the table.
  std::string cellText(std::size_t row, int column) const;
  void selectRow(std::size_t row);
  void clearSelection();
  std::optional<std::size_t> selectedRow() const;
  const std::string& requestText() const { return requestText_; }
  const std::string& responseText() const { return responseText_; }

 private:
  // Queues the change; it is dropped when the controller is gone by then.
  void onMainThread(std::function<void(VISOrviaNetworkController&)> change);
  void trackPort(const std::string& port, std::shared_ptr<VISOrviaNetworkInfo> networkInfo,
                 bool addIfMissing);
  void untrackPort(const std::string& port);
  void changed();
  void showSelection();
  void setContent(const std::string& request, const std::string& response);

  std::shared_ptr<VISMainThread> mainThread_;
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<VISOrviaNetworkInfo>> trackedPorts_;
  std::optional<std::string> selectedPort_;
  std::string requestText_;
  std::string responseText_;
  std::function<void()> reloadTable_;
  ShowContent showContent_;
};
