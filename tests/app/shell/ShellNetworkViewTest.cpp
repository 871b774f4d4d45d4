// The shell's network view: the web services a manager starts and stops reach the support-mode
// network table and the documents' connections.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "ShellTestSupport.h"
#include "app/VISOrviaNetworkControllers.h"
#include "app/VISOrviaNetworkInfo.h"
#include "app/qt/VISDocumentStatusController.h"
#include "app/qt/VISShellNetworkView.h"
#include "jobs/VISDocumentStatusBoard.h"
#include "webservice/VISWebService.h"
#include "webservice/VISWebServiceManager.h"
#include "webservice/WebServiceFixtures.h"

namespace {

// Records the table's changes as "add PORT PROTOCOL", "remove PORT" and
// "update PORT PROTOCOL REQUEST RESPONSE".
class RecordingNetworkController : public VISOrviaNetworkControllers {
 public:
  // A null info is recorded as "(none)", so a missing entry shows up as a failed comparison
  // instead of a crash. updateListenerForPort reads info unchecked and needs a real one.
  void addListenerToPort(const std::string& port,
                         std::shared_ptr<VISOrviaNetworkInfo> info) override {
    record("add " + port + " " + (info ? info->protocol : "(none)"));
  }
  void removeListenerForPort(const std::string& port) override { record("remove " + port); }
  void updateListenerForPort(const std::string& port,
                             std::shared_ptr<VISOrviaNetworkInfo> info) override {
    record("update " + port + " " + info->protocol + " " + info->lastReceivedRequestContent + " " +
           info->lastReceivedResponseContent);
  }
  std::size_t numberOfTrackedPorts() const override { return 0; }
  // Returns a copy made under the lock, so the caller can compare it or take back() while further
  // events are recorded.
  std::vector<std::string> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  void record(std::string event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
  }
  mutable std::mutex mutex_;
  std::vector<std::string> events_;
};

// The members build on one another in declaration order: documents needs board, view needs network
// and documents, and makeManager() uses environment and view. Moving manager above any of those
// would hand it members that are not yet constructed.
class ShellNetworkViewTest : public ::testing::Test {
 protected:
  ShellNetworkViewTest() { shellTestApplication(); }
  void TearDown() override {
    // Stops what a test left running, also when a failed ASSERT ended it before its own
    // stopWebService.
    for (auto& service : manager->webServices()) manager->stopWebService(service->identifier());
  }
  // The URL and the 3 come back as server and userId of the board's connection, so the first
  // test's expectations depend on them.
  std::shared_ptr<vistest::FakeIdentity> identity() {
    return std::make_shared<vistest::FakeIdentity>("http://orvia.test/orvia", 3, 7, "session",
                                                   49152, 65535);
  }
  // Manager and view need each other, so they are linked in two steps: the view goes into the
  // collaborators before create(), and the manager is attached to the view once it exists. Without
  // the second step the view could not look up which server a port belongs to.
  std::shared_ptr<VISWebServiceManager> makeManager() {
    VISWebServiceCollaborators collaborators = environment.collaborators();
    collaborators.networkView = view;
    auto made = VISWebServiceManager::create(collaborators);
    view->attachWebServiceManager(made);
    return made;
  }

  vistest::FakeEnvironment environment;
  std::shared_ptr<RecordingNetworkController> network =
      std::make_shared<RecordingNetworkController>();
  std::shared_ptr<VISDocumentStatusBoard> board =
      std::make_shared<VISDocumentStatusBoard>(nullptr, nullptr, nullptr);
  std::shared_ptr<VISDocumentStatusController> documents =
      std::make_shared<VISDocumentStatusController>(VISDocumentStatusController::Collaborators{},
                                                    board);
  std::shared_ptr<VISShellNetworkView> view =
      std::make_shared<VISShellNetworkView>(network, documents);
  std::shared_ptr<VISWebServiceManager> manager = makeManager();
};

TEST_F(ShellNetworkViewTest, AServiceIsListedWithItsServerAndUserUntilItStops) {
  std::shared_ptr<VISWebService> service;
  ASSERT_TRUE(manager->startWebService(identity(), &service));
  const std::string port = std::to_string(service->port());
  // Comparing the whole list shows that starting a service causes exactly one event. For a service
  // on port 50000 it would be "add 50000 http".
  EXPECT_EQ(network->events(), std::vector<std::string>{"add " + port + " http"});
  auto connections = board->connections();
  ASSERT_EQ(connections.size(), 1u);
  // The connection is keyed by the port as text, the same string that names the service in the
  // table.
  EXPECT_EQ(connections[0].key, port);
  EXPECT_EQ(connections[0].server, "http://orvia.test/orvia");
  EXPECT_EQ(connections[0].userId, 3);

  // Called directly, since the test sends the service no request. The recorder joins port,
  // protocol, request and response with spaces.
  view->updateListener(port, "http", "POST one", "200 one");
  EXPECT_EQ(network->events().back(), "update " + port + " http POST one 200 one");

  manager->stopWebService(service->identifier());
  // One stop has to clear both places: the table gets its remove event and the board loses the
  // connection.
  EXPECT_EQ(network->events().back(), "remove " + port);
  EXPECT_TRUE(board->connections().empty());
}

// The views may end before the web services do (the shell's window and controllers at quit):
// the view keeps neither alive.
TEST_F(ShellNetworkViewTest, ViewsThatAreGoneAreLeftOut) {
  // Watches the table without owning it. Once the fixture's pointer is reset, an expired table
  // proves that the view held no owning reference.
  std::weak_ptr<RecordingNetworkController> table = network;
  network.reset();
  documents.reset();
  EXPECT_TRUE(table.expired());
  std::shared_ptr<VISWebService> service;
  ASSERT_TRUE(manager->startWebService(identity(), &service));
  // The board itself is still alive through the fixture; it stays empty because the controller
  // that would have filled it is gone.
  EXPECT_TRUE(board->connections().empty());
  // With no table left to record anything, this call and the stop below have no result to compare:
  // the test is that they pass without touching the destroyed objects.
  view->updateListener(std::to_string(service->port()), "http", "POST", "200");
  manager->stopWebService(service->identifier());
}

// Before the manager is attached a port reaches the table only: no service names its server.
TEST_F(ShellNetworkViewTest, WithoutTheManagerAPortReachesTheTableOnly) {
  // A second view beside the fixture's, sharing its table and documents but never given a manager.
  // The fixture's manager starts no service here, so the events recorded come from this view
  // alone.
  VISShellNetworkView unattached(network, documents);
  unattached.addListener("9000", "https");
  EXPECT_EQ(network->events(), std::vector<std::string>{"add 9000 https"});
  // The documents controller is alive in this test, so the missing connection is due to the
  // missing manager and not to a view that has ended.
  EXPECT_TRUE(board->connections().empty());
  unattached.removeListener("9000");
  EXPECT_EQ(network->events().back(), "remove 9000");
}

}  // namespace
