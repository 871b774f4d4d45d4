#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "foundation/VISCondition.h"
#include "foundation/VISError.h"
#include "foundation/VISTypes.h"
#include "jobs/VISBackgroundJobs.h"
#include "jobs/VISDocumentManagerNotifications.h"
#include "jobs/VISRequestKind.h"
#include "server/VISDocumentRequest.h"

class VISDocumentManagers;
class VISDocumentManagerItem;
class VISDocumentOpenBasePayload;
class VISDocumentStatusBoard;
class VISOrviaDocument;
class VISSystemWrappers;

// Opens one document of the Orvia server in the user's application: view (download, read-only,
// open) or edit (download with lock, tag the name, wait for the window to close, upload if the
// MD5 changed, else release). The state is persisted in "data.json" of the job folder so that a
// restarted agent resumes the watch.
class VISDocumentJob : public VISBackgroundJobs,
                       public VISDocumentManagerNotifications,
                       public std::enable_shared_from_this<VISDocumentJob> {
 public:
  // Attempts made for an upload whose failure may pass (no answer, 5xx).
  static constexpr int kUploadAttempts = 3;
  // The folder below the application support folder that keeps edits the server did not take.
  static constexpr const char* kUnsavedDocumentsFolder = "Unsaved Documents";

  // Used by the JSON reader at reactivation; collaborators follow with updateDependencies.
  VISDocumentJob() = default;
  // A new job: new uniqueId from the system wrapper; creates no file or folder.
  static std::shared_ptr<VISDocumentJob> create(std::shared_ptr<VISDocumentOpenBasePayload> payload,
                                                std::shared_ptr<VISWebServiceIdentifier> identifier,
                                                const VISJobContext& context, bool hasPermission);
  // The row maker of the document-open request kinds: asks the context's privacy check whether
  // windows may be watched (granted when there is none) and makes the job.
  static VISJobMaker jobMaker();

  static const VISClassInfo& staticClassInfo();
  const VISClassInfo& classInfo() const override { return staticClassInfo(); }
  bool shouldSerialize(const std::string& member) const override;
  std::optional<std::string> classType(const std::string& member) const override;

  // Stores the collaborators and makes the job's logger ("joblog.txt" in the job folder).
  void updateDependencies(const VISJobContext& context);
  // Takes over the connection's identity (and with it the new session id).
  [[nodiscard]] bool updateConnection(const std::shared_ptr<VISOrviaCommunications>& connection,
                                      VISError* error = nullptr);
  VISPath jobFolder() const;
  // The unique title a reactivated job hands back to the document manager (a Pending or
  // Tracking item), if any.
  std::optional<std::string> reactivatedTitle() const;

  void execute() override;
  void reactivate() override;

  void documentOpened(std::shared_ptr<VISDocumentManagerItem> item) override;
  void documentClosed(std::shared_ptr<VISDocumentManagerItem> item) override;
  void documentTimeout(std::shared_ptr<VISDocumentManagerItem> item) override;

  std::shared_ptr<VISHTTPOrviaServers> orviaServer() const override;
  void setOrviaServer(std::shared_ptr<VISHTTPOrviaServers> value) override;
  std::shared_ptr<VISApplicationWrappers> application() const override;
  void setApplication(std::shared_ptr<VISApplicationWrappers> value) override;
  std::shared_ptr<VISLogging> log() const override;
  void setLog(std::shared_ptr<VISLogging> value) override;
  std::shared_ptr<VISNotificationManagers> notifier() const override;
  void setNotifier(std::shared_ptr<VISNotificationManagers> value) override;
  std::shared_ptr<VISFileIOWrappers> fileIO() const override;
  void setFileIO(std::shared_ptr<VISFileIOWrappers> value) override;
  std::shared_ptr<VISOrviaLocalizations> localization() const override;
  void setLocalization(std::shared_ptr<VISOrviaLocalizations> value) override;
  std::shared_ptr<VISJobManagers> jobManager() const override;
  void setJobManager(std::shared_ptr<VISJobManagers> value) override;
  std::shared_ptr<VISConfigurationManagers> configurationManager() const override;
  void setConfigurationManager(std::shared_ptr<VISConfigurationManagers> value) override;

  std::string uniqueId() const override;
  std::shared_ptr<VISSignaturePayload> payload() const override;
  std::shared_ptr<VISDocumentOpenBasePayload> documentPayload() const;
  // The payload's document as the server client names it; none without a payload.
  std::optional<VISDocumentRequest> documentRequest() const;
  std::shared_ptr<VISWebServiceIdentifier> identifier() const override;
  std::shared_ptr<VISOrviaDocument> orviaDocument() const;
  std::shared_ptr<VISDocumentManagerItem> documentManagerItem() const;
  std::optional<std::string> checksum() const;
  bool hasPermission() const { return hasPermission_; }
  std::shared_ptr<VISSystemWrappers> system() const;

 private:
  friend struct VISDocumentJobMembers;

  [[nodiscard]] bool prepare(VISError* error);
  bool checkDocumentSafety();
  void tryOpeningDocument();
  [[nodiscard]] bool openDocument(VISError* error);
  [[nodiscard]] bool getDocument(std::shared_ptr<VISOrviaDocument>* document,
                                 const VISPath& baseDirectory, VISError* error);
  [[nodiscard]] bool openDocumentForViewing(VISError* error);
  [[nodiscard]] bool openDocumentForEditing(VISError* error);
  void lockWait();
  void lockSignal();
  [[nodiscard]] bool uploadIfDifferent(VISError* error);
  [[nodiscard]] bool uploadWithRetries(const VISData& data, VISError* error);
  bool compareChecksums(const std::string& current);
  // Logs its own failure; callers releasing the lock on the way out ignore the result.
  [[nodiscard]] bool unlockDocument(VISError* error);
  void savePersistentState();
  void updateDocumentManagerItemAndSignal(const std::shared_ptr<VISDocumentManagerItem>& item);
  void logNameAndState();
  bool localFileExists(const VISPath& file) const;
  void releaseLockUnlessDiscarded(bool uploaded, const VISError& error);
  [[nodiscard]] bool preserveUnsavedDocument(VISPath* kept);
  // What the tray shows of the document (through the document manager's board).
  std::shared_ptr<VISDocumentStatusBoard> statusBoard() const;
  void reportEditing(const std::string& uniqueTitle, bool windowFound);
  void cleanupAndNotify();
  void cleanup();
  void cleanupJobFolder();
  void notify(const std::string& message, long type);
  std::string documentName() const;
  std::shared_ptr<VISOrviaCommunications> makeCommunications() const;
  void writeLog(const std::string& message, long indentation) const;

  mutable std::mutex fieldsLock_;  // guards the persisted members and the collaborators
  std::mutex serialiseLock_;       // one writer of "data.json" at a time
  std::shared_ptr<VISDocumentOpenBasePayload> payload_;
  std::shared_ptr<VISWebServiceIdentifier> identifier_;
  std::string uniqueId_;
  std::shared_ptr<VISOrviaDocument> orviaDocument_;
  std::optional<std::string> checksum_;
  std::shared_ptr<VISDocumentManagerItem> documentManagerItem_;
  bool hasPermission_ = false;
  bool finished_ = false;  // under serialiseLock_: set when cleanup begins
  VISCondition jobWaitCondition_;

  VISJobContext collaborators_;
  std::shared_ptr<VISLogging> log_;  // the job's own child logger
};
