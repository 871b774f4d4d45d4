#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "WebTestSupport.h"
#include "email/VISEmailRegistration.h"
#include "foundation/VISLogging.h"
#include "foundation/VISNotificationManagers.h"
#include "foundation/VISOrviaLocalization.h"
#include "foundation/VISPointerHelpers.h"
#include "jobs/VISJobsRegistration.h"
#include "jobs/VISRequestKinds.h"
#include "security/SecurityTestSupport.h"
#include "server/VISWebServiceIdentifier.h"
#include "support/VISFakeIdentifier.h"
#include "support/VISManualMainThread.h"
#include "support/VISNullCommunications.h"
#include "support/VISRecordingLog.h"
#include "webservice/VISHTTPLocalServer.h"
#include "webservice/VISNetworkViews.h"
#include "webservice/VISWebServiceCollaborators.h"

namespace vistest {

using FakeIdentity = vistest::VISFakeIdentifier;
using vistest::VISNullCommunications;
using vistest::VISRecordingLog;

// A server factory that records the ports asked for. Ports in `taken` fail as the facility
// fails for a port in use; the others open a real loopback server on a free port.
class RecordingServerFactory : public VISHTTPLocalServers {
 public:
  class Server : public VISHTTPLocalServers {
   public:
    Server(RecordingServerFactory& factory, std::shared_ptr<VISCryptographyManagers> crypto)
        : factory_(factory), real_(std::make_shared<VISHTTPLocalServer>(crypto)) {}
    std::shared_ptr<VISHTTPLocalServers> createNewServer(
        std::shared_ptr<VISCryptographyManagers> crypto) override {
      return real_->createNewServer(crypto);
    }
    void addDefaultHandlerForMethod(const std::string& method, ProcessBlock block) override {
      real_->addDefaultHandlerForMethod(method, std::move(block));
    }
    bool start(uint16_t port, VISError* error) override {
      requested_ = port;
      if (factory_.tried(port)) {
        VISPointerHelpers::set(
            error, VISError::make(VISError::kPosixDomain, EADDRINUSE, "Address already in use"));
        return false;
      }
      return real_->start(0, error);
    }
    void stop() override { real_->stop(); }
    uint16_t port() const override { return real_->port() ? real_->port() : requested_; }
    uint16_t requestedPort() const { return requested_; }

   private:
    RecordingServerFactory& factory_;
    std::shared_ptr<VISHTTPLocalServer> real_;
    uint16_t requested_ = 0;
  };

  std::shared_ptr<VISHTTPLocalServers> createNewServer(
      std::shared_ptr<VISCryptographyManagers> crypto) override {
    auto server = std::make_shared<Server>(*this, crypto);
    std::lock_guard<std::mutex> guard(mutex_);
    servers_.push_back(server);
    return server;
  }
  void addDefaultHandlerForMethod(const std::string&, ProcessBlock) override {}
  bool start(uint16_t, VISError*) override { return false; }
  void stop() override {}
  uint16_t port() const override { return 0; }

  // Records the attempt; true when the port counts as taken.
  bool tried(uint16_t port) {
    std::lock_guard<std::mutex> guard(mutex_);
    attempts_.push_back(port);
    return taken.count(port) > 0 || takeAll;
  }
  std::vector<uint16_t> attempts() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return attempts_;
  }

  std::set<uint16_t> taken;
  bool takeAll = false;

 private:
  mutable std::mutex mutex_;
  std::vector<uint16_t> attempts_;
  std::vector<std::shared_ptr<Server>> servers_;
};

// The request kinds of the agent's jobs, as the application registers them.
inline std::shared_ptr<const VISRequestKinds> agentRequestKinds() {
  auto kinds = std::make_shared<VISRequestKinds>();
  VISJobsRegistration::addRequestKinds(*kinds);
  VISEmailRegistration::addRequestKinds(*kinds);
  return kinds;
}

struct Notification {
  std::string text;
  std::string title;
  long type;
};

// Collaborators with recording fakes; the session state answer is set by the test.
struct FakeEnvironment {
  // Answers AM_PRXY as `sessionState` says.
  class SessionCommunications : public VISNullCommunications {
   public:
    SessionCommunications(std::shared_ptr<VISWebServiceIdentifier> identity,
                          FakeEnvironment& environment)
        : VISNullCommunications(std::move(identity)), environment_(environment) {}
    bool getSessionState(bool* valid, VISError* error) override {
      return environment_.sessionState(identifier(), valid, error);
    }

   private:
    FakeEnvironment& environment_;
  };
  // Records what is shown in `notifications`.
  class Notifier : public VISNotificationManagers {
   public:
    explicit Notifier(FakeEnvironment& environment) : environment_(environment) {}
    void show(const std::optional<std::string>& text, const std::string& title,
              long type) override {
      std::lock_guard<std::mutex> guard(environment_.mutex);
      environment_.notifications.push_back({text.value_or(""), title, type});
    }
    void setPermissionApprovalHandler(std::function<void()>) override {}

   private:
    FakeEnvironment& environment_;
  };
  // Records the view's events in `networkEvents` ("add PORT PROTOCOL", "remove PORT", "update
  // PORT\nREQUEST\nRESPONSE").
  class NetworkView : public VISNetworkViews {
   public:
    explicit NetworkView(FakeEnvironment& environment) : environment_(environment) {}
    void addListener(const std::string& port, const std::string& protocol) override {
      record("add " + port + " " + protocol);
    }
    void removeListener(const std::string& port) override { record("remove " + port); }
    void updateListener(const std::string& port, const std::string&, const std::string& request,
                        const std::string& response) override {
      record("update " + port + "\n" + request + "\n" + response);
    }

   private:
    void record(std::string event) {
      std::lock_guard<std::mutex> guard(environment_.mutex);
      environment_.networkEvents.push_back(std::move(event));
    }
    FakeEnvironment& environment_;
  };
  // One phrase set whose texts name their phrase ("<disconnected>").
  class Phrases : public VISOrviaLocalization {
   public:
    Phrases() : VISOrviaLocalization(nullptr, nullptr) {
      updatePhrases(
          "ODA_GENERAL_DISCONNECTED=<disconnected>\n"
          "ODA_GENERAL_CONNECT_FAIL_NOPORT=<connectionFailedNoPorts>\n"
          "ODA_SECURITY_CRYPTOGRAPHY_RESOURCES_MISSING=<cryptographyResourcesMissing>\n");
    }
    std::string appNameAndVersionLocalized() const override {
      return "<appNameAndVersionLocalized>";
    }
  };
  std::shared_ptr<VISRecordingLog> log = std::make_shared<VISRecordingLog>();
  std::shared_ptr<VISManualMainThread> mainThread = std::make_shared<VISManualMainThread>();
  std::shared_ptr<RecordingServerFactory> servers = std::make_shared<RecordingServerFactory>();
  std::mutex mutex;
  std::vector<Notification> notifications;
  std::vector<std::string> networkEvents;
  int sessionQueries = 0;
  // The answer of AM_PRXY: nullopt = the query fails.
  std::optional<bool> sessionValid = true;
  // AM_PRXY of the identity; by default counts the query and answers `sessionValid`.
  std::function<bool(std::shared_ptr<VISWebServiceIdentifier>, bool*, VISError*)> sessionState =
      [this](std::shared_ptr<VISWebServiceIdentifier>, bool* valid, VISError* error) {
        std::lock_guard<std::mutex> guard(mutex);
        ++sessionQueries;
        if (!sessionValid) {
          VISPointerHelpers::set(error, VISError::make(VISError::kAgentDomain, 1005,
                                                       "The server could not be reached"));
          return false;
        }
        VISPointerHelpers::set(valid, *sessionValid);
        return true;
      };

  VISWebServiceCollaborators collaborators() {
    VISWebServiceCollaborators c;
    c.localServer = servers;
    c.log = log;
    c.mainThread = mainThread;
    c.resourcesFolder = std::string(VIS_SOURCE_DIR) + "/resources";
    c.requestKinds = agentRequestKinds();
    c.communications = [this](std::shared_ptr<VISWebServiceIdentifier> identity,
                              std::shared_ptr<VISHTTPOrviaServers>) {
      return std::make_shared<SessionCommunications>(identity, *this);
    };
    c.notifier = std::make_shared<Notifier>(*this);
    c.localizer = std::make_shared<DefaultLocalizer>(std::make_shared<Phrases>());
    c.networkView = std::make_shared<NetworkView>(*this);
    return c;
  }
  std::vector<Notification> notificationsSeen() {
    std::lock_guard<std::mutex> guard(mutex);
    return notifications;
  }
};

}  // namespace vistest
