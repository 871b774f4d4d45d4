#pragma once

// Stand-ins for the server, its settings, the notifier and the file system that the document
// job talks to; the job runs against them with the real job manager, document manager, phrases
// and login identity.

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "JobsTestSupport.h"
#include "app/VISAutomationManagerLoginCommandInfo.h"
#include "foundation/VISApplicationWrapper.h"
#include "foundation/VISErrors.h"
#include "foundation/VISFileIOWrapper.h"
#include "foundation/VISNotificationManagers.h"
#include "foundation/VISOrviaLocalization.h"
#include "jobs/VISDocumentPayloads.h"
#include "jobs/VISOrviaDocument.h"
#include "json/VISJsonSerializer.h"
#include "server/VISConfigurationManagers.h"
#include "server/VISOrviaCommunications.h"
#include "server/VISOrviaConfigurations.h"
#include "support/VISNullCommunications.h"
#include "support/VISRecordingNotifier.h"
#include "support/VISTemporaryFolder.h"
#include "support/VISWaitFor.h"

using vistest::waitFor;

using TemporaryFolder = vistest::VISTemporaryFolder;

// The login identity as the persisted job carries it, read from JSON like at reactivation.
inline std::shared_ptr<VISAutomationManagerLoginCommandInfo> makeIdentity(
    const std::string& url, long userId, long domainId, const std::string& sessionId) {
  VISAutomationManagerLoginCommandInfo::registerClasses();
  std::string text = "{\"$type\":\"VISAutomationManagerLoginCommandInfo\",\"URL\":\"" + url +
                     "\",\"sessionId\":\"" + sessionId + "\",\"userId\":" + std::to_string(userId) +
                     ",\"domainId\":" + std::to_string(domainId) +
                     ",\"domainProfileId\":4,\"languageId\":1}";
  VISSerializableRef object;
  VISJsonSerializer reader;
  VISError error;
  if (!reader.deserialize(&text, VISAutomationManagerLoginCommandInfo::staticClassInfo(), &object,
                          &error)) {
    return nullptr;
  }
  return std::dynamic_pointer_cast<VISAutomationManagerLoginCommandInfo>(object);
}

// One server of documents: file names and contents by query, an edit lock per document, and
// failure codes the test sets. Every command is recorded with the session id it carried.
class FakeServer {
 public:
  struct Call {
    std::string command;    // AM_DNAM, AM_GDOC, AM_EDOC, AM_RDOC, AM_PDOC
    std::string document;   // the query parameters as "K=V&..."
    std::string sessionId;  // of the identity that made the call
    VISData data;           // AM_PDOC's bytes
  };

  std::string fileName = "Report.docx";
  VISData content = "original text\n";
  // A code (HTTP status or 1005 for no answer) makes the command fail.
  long nameFailure = 0;
  long downloadFailure = 0;
  long unlockFailure = 0;
  std::deque<VISError> uploadFailures;  // one per attempt, in order; then success

  void record(Call call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }
  void clear() {
    std::lock_guard lock(mutex_);
    calls_.clear();
  }
  std::vector<Call> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  std::vector<std::string> commands() const {
    std::vector<std::string> names;
    for (const Call& call : calls()) names.push_back(call.command);
    return names;
  }
  std::optional<VISError> takeUploadFailure() {
    std::lock_guard lock(mutex_);
    if (uploadFailures.empty()) return std::nullopt;
    VISError failure = uploadFailures.front();
    uploadFailures.pop_front();
    return failure;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Call> calls_;
};

// What the server client reports for an answer with this status.
inline VISError httpStatus(long code) {
  return VISError::make("VISHTTPErrorDomain", code, "HTTP " + std::to_string(code));
}
// The transport failure of a call that got no answer, as the HTTP session reports it.
inline VISError transportFailure(long curlCode, const std::string& text) {
  return VISError::make("libcurl", curlCode, text);
}

inline bool failWithStatus(long code, VISError* error) {
  if (error) *error = httpStatus(code);
  return false;
}

// The Automation Manager client of one identity against the FakeServer; the commands document
// jobs do not send fail as the null client's do.
class FakeCommunications : public vistest::VISNullCommunications {
 public:
  FakeCommunications(std::shared_ptr<VISWebServiceIdentifier> identity,
                     std::shared_ptr<FakeServer> server)
      : VISNullCommunications(std::move(identity)), server_(std::move(server)) {}

  bool getDocumentFileName(std::string* name, const std::optional<VISDocumentRequest>& request,
                           VISError* error) override {
    record("AM_DNAM", request);
    if (server_->nameFailure) return failWithStatus(server_->nameFailure, error);
    if (name) *name = server_->fileName;
    return true;
  }
  bool downloadDocument(const std::optional<VISDocumentRequest>& request, const VISPath& directory,
                        const std::shared_ptr<VISFileIOWrappers>& fileIO, VISDownloadedFile* file,
                        VISError* error) override {
    return downloadDocument(request, server_->fileName, directory, fileIO, file, error);
  }
  bool downloadDocument(const std::optional<VISDocumentRequest>& request, const std::string& name,
                        const VISPath& directory, const std::shared_ptr<VISFileIOWrappers>& fileIO,
                        VISDownloadedFile* file, VISError* error) override {
    record(request->accessType() == VISDocumentEditAccess ? "AM_EDOC" : "AM_GDOC", request);
    if (server_->downloadFailure) return failWithStatus(server_->downloadFailure, error);
    VISPath path = directory / name;
    if (!fileIO->write(server_->content, path, error)) return false;
    if (file) *file = VISDownloadedFile{path, name};
    return true;
  }
  bool unlockDocument(const std::optional<VISDocumentRequest>& request, VISError* error) override {
    record("AM_RDOC", request);
    if (server_->unlockFailure) return failWithStatus(server_->unlockFailure, error);
    return true;
  }
  bool updateDocument(const std::optional<VISDocumentRequest>& request, const VISData& data,
                      VISError* error) override {
    record("AM_PDOC", request, data);
    if (auto failure = server_->takeUploadFailure()) {
      if (error) *error = *failure;
      return false;
    }
    return true;
  }

  std::string uniqueName() const override {
    return identity_->URL() + "-" + std::to_string(identity_->domainId()) + "-" +
           std::to_string(identity_->userId());
  }

 private:
  void record(const std::string& command, const std::optional<VISDocumentRequest>& request,
              const VISData& data = {}) {
    std::string query;
    const VISDocumentRequest named = request.value_or(VISDocumentRequest({}, 0));
    for (const auto& [key, value] : named.query()) {
      query += (query.empty() ? "" : "&") + key + "=" + value;
    }
    server_->record({command, query, identity_->sessionId(), data});
  }
  std::shared_ptr<FakeServer> server_;
};

class FakeConfiguration : public VISOrviaConfigurations {
 public:
  bool blocked = false;
  std::vector<std::string> extensions;

  bool executablesOpeningBlocked() const override { return blocked; }
  std::vector<std::string> fileExtensionsToBlock() const override { return extensions; }
  std::vector<std::shared_ptr<VISOrviaCompatibleVersion>> installers() const override { return {}; }
  std::shared_ptr<VISOrviaCompatibleVersion> installerForMac() const override { return nullptr; }
  long nonGracefulTimeoutMinutes() const override { return 0; }
  bool softwareUpdatePrompt() const override { return false; }
};

class FakeConfigurationManager : public VISConfigurationManagers {
 public:
  std::shared_ptr<FakeConfiguration> configuration = std::make_shared<FakeConfiguration>();
  bool available = true;

  bool getConfiguration(const std::shared_ptr<VISOrviaCommunications>& connection,
                        std::shared_ptr<VISOrviaConfigurations>* into, VISError* error) override {
    if (!available || !connection) return VISErrors::fail(error, 1000, "no settings");
    if (into) *into = configuration;
    return true;
  }
  bool updateConfiguration(const std::shared_ptr<VISOrviaCommunications>&, VISError*) override {
    return true;
  }
  std::shared_ptr<VISGlobalConfiguration> globalConfiguration() const override { return nullptr; }
};

using RecordingNotifier = vistest::VISRecordingNotifier;

// The real file wrapper, with chosen operations made to fail.
class FaultyFileIO : public VISFileIOWrapper {
 public:
  // Operation names: "rename", "createDirectory", "read", "setAttributes", "write", "copyItem".
  void fail(const std::string& operation, std::function<bool(const VISPath&)> when = {}) {
    std::lock_guard lock(mutex_);
    failures_[operation] = when ? when : [](const VISPath&) { return true; };
  }
  bool rename(const VISPath& file, const std::string& name, VISPath* updated,
              VISError* error) override {
    return fails("rename", file, error) ? false
                                        : VISFileIOWrapper::rename(file, name, updated, error);
  }
  bool createDirectoryAtPath(const VISPath& folder, VISError* error) override {
    return fails("createDirectory", folder, error)
               ? false
               : VISFileIOWrapper::createDirectoryAtPath(folder, error);
  }
  bool read(const VISPath& file, VISData* into, VISError* error) override {
    return fails("read", file, error) ? false : VISFileIOWrapper::read(file, into, error);
  }
  bool readRegularFile(const VISPath& file, const VISPath& folder, std::size_t limit, VISData* into,
                       VISError* error) override {
    return fails("read", file, error)
               ? false
               : VISFileIOWrapper::readRegularFile(file, folder, limit, into, error);
  }
  bool setAttributes(int16_t permissions, const VISPath& path, VISError* error) override {
    return fails("setAttributes", path, error)
               ? false
               : VISFileIOWrapper::setAttributes(permissions, path, error);
  }
  bool write(const VISData& data, const VISPath& path, VISError* error) override {
    return fails("write", path, error) ? false : VISFileIOWrapper::write(data, path, error);
  }
  bool copyItem(const VISPath& from, const VISPath& to, VISError* error) override {
    return fails("copyItem", to, error) ? false : VISFileIOWrapper::copyItem(from, to, error);
  }

 private:
  bool fails(const std::string& operation, const VISPath& path, VISError* error) {
    std::function<bool(const VISPath&)> when;
    {
      std::lock_guard lock(mutex_);
      auto found = failures_.find(operation);
      if (found == failures_.end()) return false;
      when = found->second;
    }
    if (!when(path)) return false;
    if (error) *error = VISError::make("NSPOSIXErrorDomain", 13, operation + " refused");
    return true;
  }
  std::mutex mutex_;
  std::map<std::string, std::function<bool(const VISPath&)>> failures_;
};
