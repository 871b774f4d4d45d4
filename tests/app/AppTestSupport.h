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

#include "app/VISNotificationManagers.h"
#include "app/VISOrviaURI.h"
#include "app/VISOrviaURIControllers.h"
#include "foundation/VISApplicationWrappers.h"
#include "foundation/VISLogging.h"
#include "foundation/VISMainThread.h"
#include "foundation/VISSystemWrappers.h"
#include "server/VISWebServiceIdentifier.h"
#include "webservice/VISWebServiceCollaborators.h"
#include "webservice/VISWebServiceManagers.h"

namespace apptest {

struct LogLine {
  std::string message;
  long indentation;
  std::optional<std::string> identifier;
};

class RecordingLog : public VISLogging {
 public:
  void writeLogEntry(const std::string& message, long indentation) override {
    writeLogEntry(message, indentation, std::nullopt);
  }
  void writeLogEntries(const VISLogEntries& entries, long indentation) override {
    for (const auto& [key, value] : entries) writeLogEntry(key + value, indentation);
  }
  void writeLogEntry(const std::string& message, long indentation,
                     const std::optional<std::string>& identifier) override {
    std::lock_guard lock(mutex);
    lines.push_back({message, indentation, identifier});
  }
  std::shared_ptr<VISLogging> createLog(const std::optional<std::string>&,
                                        const std::filesystem::path&,
                                        std::shared_ptr<VISApplicationWrappers>) override {
    return nullptr;
  }
  std::shared_ptr<VISLogging> parentLog() const override { return nullptr; }
  void setParentLog(std::shared_ptr<VISLogging>) override {}

  bool has(const std::string& message, long indentation) const {
    std::lock_guard lock(mutex);
    return std::any_of(lines.begin(), lines.end(), [&](const LogLine& line) {
      return line.message == message && line.indentation == indentation;
    });
  }
  std::string all() const {
    std::lock_guard lock(mutex);
    std::string text;
    for (const LogLine& line : lines) text += line.message + "\n";
    return text;
  }

  mutable std::mutex mutex;
  std::vector<LogLine> lines;
};

struct Shown {
  std::string text;
  std::string title;
  long type;
};

class RecordingNotifier : public VISNotificationManagers {
 public:
  void show(const std::optional<std::string>& text, const std::string& title,
            long type) override {
    if (text) shown.push_back({*text, title, type});
  }
  void setPermissionApprovalHandler(std::function<void()> value) override {
    handler = std::move(value);
  }
  std::vector<Shown> shown;
  std::function<void()> handler;
};

class RecordingURIController : public VISOrviaURIControllers {
 public:
  void addOrviaURIModel(std::shared_ptr<VISOrviaURI> uri) override { uris.push_back(uri); }
  std::vector<std::shared_ptr<VISOrviaURI>> uris;
};

class FakeApplication : public VISApplicationWrappers {
 public:
  std::string applicationName() const override { return name; }
  void setApplicationName(const std::string& value) override { name = value; }
  std::string companyName() const override { return "Varn International Software"; }
  void setCompanyName(const std::string&) override {}
  std::string persistedDataFilename() const override { return "data.json"; }
  void setPersistedDataFilename(const std::string&) override {}
  std::string odaInstallersRelativePath() const override { return ""; }
  void setOdaInstallersRelativePath(const std::string&) override {}
  std::optional<VISPath> applicationSupportPath() const override { return std::nullopt; }
  std::string appNameAndVersion() const override { return name + " version " + version; }
  std::string appVersion() const override { return version; }
  VISPath appPath() const override { return "/nowhere/Orvia Desktop Agent.app"; }
  std::string webListenerVersion() const override { return ""; }
  std::optional<VISPath> downloadsPath() const override { return std::nullopt; }
  std::optional<VISPath> logsPath() const override { return std::nullopt; }
  std::optional<VISPath> jobsPath() const override { return std::nullopt; }

  std::string name = "Orvia Desktop Agent";
  std::string version = "1.4.2";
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
    return false;
  }
  void stopWebService(std::shared_ptr<VISWebServiceIdentifier>) override {}
  std::vector<std::shared_ptr<VISWebService>> webServices() const override { return {}; }
  std::shared_ptr<VISJobManagers> jobManager() const override { return nullptr; }
  std::shared_ptr<VISDocumentManagers> documentManager() const override { return nullptr; }
  const VISWebServiceCollaborators& collaborators() const override { return collaborators_; }

 private:
  VISWebServiceCollaborators collaborators_;
};

class FakeIdentifier : public VISWebServiceIdentifier {
 public:
  FakeIdentifier(std::string url, long user, long domain, std::string session = "s")
      : url_(std::move(url)), user_(user), domain_(domain), session_(std::move(session)) {}
  std::string URL() const override { return url_; }
  std::string sessionId() const override { return session_; }
  long userId() const override { return user_; }
  long domainId() const override { return domain_; }
  long domainProfileId() const override { return 1; }
  long languageId() const override { return 1; }
  long portFrom() const override { return 49152; }
  long portTo() const override { return 65535; }
  std::map<std::string, std::string> createConnectionQueryStringParameters() const override {
    return {};
  }
  std::string browserName() const override { return ""; }
  bool isEqual(const VISWebServiceIdentifier& other) const override {
    return other.URL() == url_ && other.userId() == user_ && other.domainId() == domain_;
  }
  std::size_t hash() const override {
    return std::hash<std::string>()(url_) ^ std::hash<long>()(user_) ^ std::hash<long>()(domain_);
  }

 private:
  std::string url_;
  long user_;
  long domain_;
  std::string session_;
};

// A main thread the test drives, with a virtual clock for its timers.
class TestMainThread : public VISMainThread {
 public:
  void post(Task task) override {
    std::lock_guard lock(mutex_);
    posted_.push_back(std::move(task));
  }
  void runSync(Task task) override { task(); }
  TimerId scheduleOnce(std::chrono::milliseconds delay, Task task) override {
    std::lock_guard lock(mutex_);
    TimerId id = nextId_++;
    timers_[id] = {now_ + delay, std::move(task)};
    return id;
  }
  TimerId scheduleRepeating(std::chrono::milliseconds interval, Task task) override {
    return scheduleOnce(interval, std::move(task));
  }
  void cancelTimer(TimerId timer) override {
    std::lock_guard lock(mutex_);
    timers_.erase(timer);
  }
  bool isMainThread() const override { return true; }

  // Runs the posted tasks.
  void runPending() {
    std::vector<Task> tasks;
    {
      std::lock_guard lock(mutex_);
      tasks.swap(posted_);
    }
    for (Task& task : tasks) task();
  }
  // Moves the clock on, running every timer that falls due, in order.
  void advance(std::chrono::milliseconds by) {
    std::chrono::milliseconds end;
    {
      std::lock_guard lock(mutex_);
      end = now_ + by;
    }
    for (;;) {
      Task task;
      {
        std::lock_guard lock(mutex_);
        auto next = std::min_element(timers_.begin(), timers_.end(), [](auto& a, auto& b) {
          return a.second.first < b.second.first;
        });
        if (next == timers_.end() || next->second.first > end) {
          now_ = end;
          break;
        }
        now_ = next->second.first;
        task = std::move(next->second.second);
        timers_.erase(next);
      }
      task();
    }
  }
  std::size_t timerCount() const {
    std::lock_guard lock(mutex_);
    return timers_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Task> posted_;
  std::map<TimerId, std::pair<std::chrono::milliseconds, Task>> timers_;
  std::chrono::milliseconds now_{0};
  TimerId nextId_ = 1;
};

}  // namespace apptest
