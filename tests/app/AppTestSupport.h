/*
 * Replaces the controller, system and web service interfaces of the application with test
 * versions, so that a test can run without starting processes, opening addresses or ending the
 * program. The controller records what it is given, the system is a gmock class whose answers a
 * test sets with ON_CALL or EXPECT_CALL, and the web service manager has fixed, empty answers.
 * None of them share state, so each test builds its own.
 */
#pragma once

#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "app/VISOrviaURI.h"
#include "app/VISOrviaURIControllers.h"
#include "foundation/VISApplicationWrappers.h"
#include "foundation/VISLogging.h"
#include "foundation/VISNotificationManagers.h"
#include "foundation/VISSystemWrappers.h"
#include "server/VISWebServiceIdentifier.h"
#include "support/VISFakeApplication.h"
#include "support/VISFakeIdentifier.h"
#include "support/VISRecordingLog.h"
#include "support/VISRecordingNotifier.h"
#include "webservice/VISWebServiceCollaborators.h"
#include "webservice/VISWebServiceManagers.h"

namespace vistest {

using vistest::VISFakeApplication;
using vistest::VISFakeIdentifier;
using vistest::VISRecordingLog;

using RecordingNotifier = VISRecordingNotifier;

class RecordingURIController : public VISOrviaURIControllers {
 public:
  // Appends without checking, so a null or repeated model shows up in uris as it came, in the
  // order of the calls.
  void addOrviaURIModel(std::shared_ptr<VISOrviaURI> uri) override { uris.push_back(uri); }
  std::vector<std::shared_ptr<VISOrviaURI>> uris;
};

class MockSystem : public VISSystemWrappers {
 public:
  MOCK_METHOD(bool, getInfoForFile, (const VISPath&, std::string*, std::string*), (override));
  MOCK_METHOD(bool, getURLForApplication, (const std::string&, std::string*, VISError*),
              (override));
  MOCK_METHOD(bool, executeCommand,
              (const std::string&, const std::vector<std::string>&, VISError*), (override));
  MOCK_METHOD(int32_t, executeCommandAndWait,
              (const std::string&, const std::vector<std::string>&, std::string*, std::string*),
              (override));
  MOCK_METHOD(VISPath, homeDirectoryURL, (), (override));
  MOCK_METHOD(std::string, md5String, (const VISData&), (override));
  MOCK_METHOD(bool, openURL, (const std::string&, int, VISError*), (override));
  MOCK_METHOD(bool, openExplicitWithArguments,
              (const std::optional<std::vector<std::string>>&, VISError*), (override));
  MOCK_METHOD(void, quit, (), (override));
  // Written by hand because a [[noreturn]] function must not come back, which a mocked method
  // would do. A test that reaches it ends the whole test process.
  [[noreturn]] void exitWithStatus(int) override { std::abort(); }
  MOCK_METHOD(std::string, UUID, (), (override));
  MOCK_METHOD(std::vector<VISWindowInfo>, windowInfo, (int, uint32_t), (override));
  MOCK_METHOD(std::vector<std::string>, commandLineArguments, (), (override));
  MOCK_METHOD(std::vector<VISRunningApplication>, runningApplications, (), (override));
  MOCK_METHOD(bool, killProcess, (long, VISError*), (override));
};

class FakeWebServiceManager : public VISWebServiceManagers {
 public:
  bool startWebService(std::shared_ptr<VISWebServiceIdentifier>, std::shared_ptr<VISWebService>*,
                       VISError*) override {
    // Reports failure without writing to the service or error arguments, so a caller sees there
    // whatever it had put in before.
    return false;
  }
  void stopWebService(std::shared_ptr<VISWebServiceIdentifier>) override {}
  std::vector<std::shared_ptr<VISWebService>> webServices() const override { return {}; }
  std::shared_ptr<VISJobManagers> jobManager() const override { return nullptr; }
  std::shared_ptr<VISDocumentManagers> documentManager() const override { return nullptr; }
  const VISWebServiceCollaborators& collaborators() const override { return collaborators_; }

 private:
  // Kept as a member because collaborators() returns a reference, which stays valid as long as the
  // manager does.
  VISWebServiceCollaborators collaborators_;
};

}  // namespace vistest
