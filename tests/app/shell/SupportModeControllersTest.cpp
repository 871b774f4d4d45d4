/*
 * Tests the two table controllers behind a list of port records and a list of received URIs.
 * Changes to the port list are queued on a hand-driven main thread, so a test reports a change,
 * calls runPending and then reads the rows, the reload count and the texts last handed to the show
 * callback. The URI controller is built without such a queue, and its rows are there as soon as
 * addOrviaURIModel returns. Port rows are ordered by their text, URI rows by arrival.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/VISOrviaNetworkInfo.h"
#include "app/VISOrviaURI.h"
#include "app/qt/VISOrviaNetworkController.h"
#include "app/qt/VISOrviaURIController.h"
#include "support/VISManualMainThread.h"

namespace {

// Takes the request first so that callers can leave out the rest; the constructor's own order is
// protocol, request, response.
std::shared_ptr<VISOrviaNetworkInfo> record(const std::string& request,
                                            const std::string& response = "{}",
                                            const std::string& protocol = "http") {
  return std::make_shared<VISOrviaNetworkInfo>(protocol, request, response);
}

class NetworkControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    controller = std::make_shared<VISOrviaNetworkController>(mainThread);
    // Both callbacks write into the fixture through a plain this, so they may run only while the
    // fixture exists.
    controller->setReloadTable([this] { ++reloads; });
    controller->setShowContent([this](const std::string& request, const std::string& response) {
      shownRequest = request;
      shownResponse = response;
    });
  }
  // Reads one column from top to bottom through the same two calls a table view would use, so row
  // count and cell texts are checked together.
  std::vector<std::string> column(int which) {
    std::vector<std::string> cells;
    for (std::size_t row = 0; row < controller->numberOfRows(); ++row) {
      cells.push_back(controller->cellText(row, which));
    }
    return cells;
  }

  // Holds queued changes until runPending is called. It is made once per fixture, so controllers
  // from repeated SetUp calls share it.
  std::shared_ptr<VISManualMainThread> mainThread = std::make_shared<VISManualMainThread>();
  std::shared_ptr<VISOrviaNetworkController> controller;
  int reloads = 0;
  // Differs from the empty string that clearing the selection sends, so a test can tell emptied
  // views from views that were never written.
  std::string shownRequest = "unset";
  std::string shownResponse = "unset";
};

TEST_F(NetworkControllerTest, RowsAreThePortTextsSortedAsText) {
  struct Case {
    std::vector<std::string> added;
    std::vector<std::string> rows;
  };
  // Ports compare as text, not as numbers: "10000" comes before "9000" because '1' is less than
  // '9', and "5000" comes before "50000" because it is a prefix of it.
  const std::vector<Case> cases = {
      {{"9000", "10000"}, {"10000", "9000"}},
      {{"65535", "49152", "5000", "50000"}, {"49152", "5000", "50000", "65535"}},
      {{"8080"}, {"8080"}},
  };
  for (const auto& c : cases) {
    // Gives the next case an empty controller. The reload count and shown texts are not reset by
    // this, so they must not be compared across cases here.
    SetUp();
    for (const auto& port : c.added) controller->addListenerToPort(port, nullptr);
    mainThread->runPending();
    EXPECT_EQ(column(VISOrviaNetworkController::kPortColumn), c.rows);
    EXPECT_EQ(controller->sortedPorts(), c.rows);
  }
}

TEST_F(NetworkControllerTest, ChangesWaitForTheMainThreadAndReloadTheTable) {
  controller->addListenerToPort("9000", nullptr);
  EXPECT_EQ(controller->numberOfTrackedPorts(), 0u);
  EXPECT_EQ(reloads, 0);
  mainThread->runPending();
  EXPECT_EQ(controller->numberOfTrackedPorts(), 1u);
  EXPECT_EQ(reloads, 1);

  // Two changes queued together still reload once each: one reload from the add above plus two
  // makes three.
  controller->updateListenerForPort("9000", record("{\"type\":\"GETSYSTEMFONTS\"}"));
  controller->removeListenerForPort("9000");
  mainThread->runPending();
  EXPECT_EQ(reloads, 3);
  EXPECT_EQ(controller->numberOfTrackedPorts(), 0u);
}

TEST_F(NetworkControllerTest, CellsShowTheRecordOfTheirPort) {
  controller->addListenerToPort("9000", record("", "", "https"));
  // The bytes are 3 for "caf" and 2 for the accented letter, 5 in all. The response "{}" would
  // give 2, so the column measures the request.
  controller->updateListenerForPort("9000", record("caf\xC3\xA9", "{}", "https"));
  mainThread->runPending();
  EXPECT_EQ(controller->cellText(0, VISOrviaNetworkController::kProtocolColumn), "https");
  EXPECT_EQ(controller->cellText(0, VISOrviaNetworkController::kPortColumn), "9000");
  // The length counts UTF-8 bytes, not characters.
  EXPECT_EQ(controller->cellText(0, VISOrviaNetworkController::kLastReceivedContentLengthColumn),
            "5");
  EXPECT_FALSE(controller->cellText(0, VISOrviaNetworkController::kLastReceivedDateColumn).empty());
  // A row past the end and an unknown column both give empty text instead of failing.
  EXPECT_EQ(controller->cellText(1, VISOrviaNetworkController::kPortColumn), "");
  EXPECT_EQ(controller->cellText(0, 99), "");
}

TEST_F(NetworkControllerTest, AnUpdateForAnUntrackedPortIsDropped) {
  controller->updateListenerForPort("9000", record("late"));
  mainThread->runPending();
  EXPECT_EQ(controller->numberOfTrackedPorts(), 0u);
  // A dropped update must not reload the table either, since no row changed.
  EXPECT_EQ(reloads, 0);

  // A service that stopped and then finished a request does not come back.
  controller->addListenerToPort("9000", nullptr);
  // All three changes run in the order they were queued, so the update finds the port already
  // removed.
  controller->removeListenerForPort("9000");
  controller->updateListenerForPort("9000", record("late"));
  mainThread->runPending();
  EXPECT_EQ(controller->numberOfTrackedPorts(), 0u);
}

TEST_F(NetworkControllerTest, SelectionShowsTheLastRequestAndResponse) {
  controller->addListenerToPort("9000", nullptr);
  controller->addListenerToPort("10000", nullptr);
  controller->updateListenerForPort("9000", record("request 9000", "response 9000"));
  mainThread->runPending();

  controller->selectRow(1);  // "9000" sorts after "10000"
  EXPECT_EQ(shownRequest, "request 9000");
  EXPECT_EQ(shownResponse, "response 9000");
  EXPECT_EQ(controller->selectedRow(), 1u);

  // A new exchange of the selected service is shown at once.
  controller->updateListenerForPort("9000", record("second", "answer"));
  mainThread->runPending();
  EXPECT_EQ(shownRequest, "second");
  EXPECT_EQ(shownResponse, "answer");

  // Clearing calls the show callback with two empty strings at once; no runPending is needed,
  // unlike for changes to the ports.
  controller->clearSelection();
  EXPECT_EQ(shownRequest, "");
  EXPECT_EQ(shownResponse, "");
  EXPECT_FALSE(controller->selectedRow().has_value());
}

TEST_F(NetworkControllerTest, RemovingRowsEmptiesTheViewsWhenTheyShowedIt) {
  struct Case {
    const char* name;
    std::vector<std::string> ports;
    // Used both as a row number and as an index into ports, so each case has to list its ports in
    // text order.
    std::size_t selected;
    std::string removed;
    bool viewsEmptied;
  };
  const std::vector<Case> cases = {
      {"the only service stops", {"9000"}, 0, "9000", true},
      {"the selected service stops", {"10000", "9000"}, 0, "10000", true},
      {"another service stops", {"10000", "9000"}, 0, "9000", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    for (const auto& port : c.ports) {
      controller->addListenerToPort(port, nullptr);
      controller->updateListenerForPort(port, record("request " + port, "response " + port));
    }
    mainThread->runPending();
    controller->selectRow(c.selected);
    std::string selectedPort = c.ports[c.selected];
    // Stops the test if the selection did not show the expected port, because the checks below
    // would then prove nothing.
    ASSERT_EQ(shownRequest, "request " + selectedPort);

    controller->removeListenerForPort(c.removed);
    mainThread->runPending();
    EXPECT_EQ(controller->numberOfTrackedPorts(), c.ports.size() - 1);
    if (c.viewsEmptied) {
      EXPECT_EQ(shownRequest, "");
      EXPECT_EQ(shownResponse, "");
      EXPECT_FALSE(controller->selectedRow().has_value());
    } else {
      EXPECT_EQ(shownRequest, "request " + selectedPort);
      // Looks the selection up by port rather than by number, since removing a row may shift the
      // others.
      EXPECT_EQ(controller->sortedPorts()[*controller->selectedRow()], selectedPort);
    }
  }
}

TEST_F(NetworkControllerTest, ReportsFromManyThreadsAllArrive) {
  std::vector<std::thread> services;
  for (int i = 0; i < 8; ++i) {
    // The index is captured by value because the loop variable changes while the threads run.
    services.emplace_back([this, i] {
      std::string port = std::to_string(50000 + i);
      controller->addListenerToPort(port, nullptr);
      controller->updateListenerForPort(port, record("request"));
    });
  }
  // Joining first guarantees that all sixteen changes are queued before the queue is run once.
  for (auto& service : services) service.join();
  mainThread->runPending();
  EXPECT_EQ(controller->numberOfTrackedPorts(), 8u);
  for (std::size_t row = 0; row < 8; ++row) {
    // "request" has 7 bytes. An update that ran before the add of its port would have been dropped
    // and left another length.
    EXPECT_EQ(
        controller->cellText(row, VISOrviaNetworkController::kLastReceivedContentLengthColumn),
        "7");
  }
}

TEST_F(NetworkControllerTest, ChangesQueuedForAControllerThatIsGoneAreDropped) {
  controller->addListenerToPort("9000", nullptr);
  // Releases the fixture's reference while the add is still queued. The queued change must not
  // keep the controller alive, or it would still reload the table.
  controller.reset();
  EXPECT_NO_FATAL_FAILURE(mainThread->runPending());
  EXPECT_EQ(reloads, 0);
}

TEST(URIControllerTest, KeepsEveryURIInArrivalOrderAndReloads) {
  int reloads = 0;
  VISOrviaURIController controller([&reloads] { ++reloads; });
  const std::vector<std::string> uris = {"varnorvia://Command/QuickTest",
                                         "varnorvia://Command",  // fails to parse, still listed
                                         "varnorvia://Command/Launch/http%3A%2F%2Fexample.org"};
  for (const auto& uri : uris) controller.addOrviaURIModel(std::make_shared<VISOrviaURI>(uri));
  // A null model adds no row and causes no reload, which is why both counts below stay at 3.
  controller.addOrviaURIModel(nullptr);

  ASSERT_EQ(controller.numberOfRows(), uris.size());
  EXPECT_EQ(reloads, 3);
  for (std::size_t row = 0; row < uris.size(); ++row) {
    // The cell shows the text as it arrived: the percent escapes of the third URI are not decoded.
    EXPECT_EQ(controller.cellText(row, VISOrviaURIController::kUriColumn), uris[row]);
    EXPECT_FALSE(controller.cellText(row, VISOrviaURIController::kDateColumn).empty());
  }
  EXPECT_EQ(controller.cellText(uris.size(), VISOrviaURIController::kUriColumn), "");
}

}  // namespace
