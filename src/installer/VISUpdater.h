#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/VISError.h"
#include "foundation/VISTypes.h"
#include "installer/VISInstallerContext.h"
#include "update/VISBundleCopy.h"
#include "update/VISBundleSwap.h"

// The Installer's whole run: waits for the agent to exit (killing it after 20 checks half a
// second apart), replaces ~/Applications/<agent>.app by the new copy lying beside the running
// Installer.app, and starts the new agent with the session's login URI plus
// "skipUpdateCheck=True". The new copy is put beside the old agent first and swapped in
// (VISBundleSwap), so that a copy that fails, or an Installer killed at any moment, leaves an
// agent installed; what an earlier, interrupted run left is cleaned first. When the new agent
// cannot be installed, the installed one is started again with the same URI, so that the user
// is never left without an agent, and the reason is added to the agent's update record
// (VISUpdateAttempt). Ends the process with a status: 0 installed and started, 1 Applications
// folder unusable, 2 old agent not replaced, 3 copy failed, 4 new agent not started, 5 bad
// arguments (nothing touched).
class VISUpdater {
 public:
  static constexpr const char* kLogIdentifier = "   - Orvia Desktop Agent Updater -   ";
  static constexpr const char* kLogFileName = "UpdaterLog.txt";
  static constexpr unsigned long kMaximumProcessChecks = 20;
  static constexpr double kProcessCheckIntervalSeconds = 0.5;
  static constexpr const char* kInstallCompletedURI = "VarnOrvia://Command/InstallCompleted";
  static constexpr const char* kSkipUpdateCheck = "skipUpdateCheck=True";
  static constexpr int kBadArgumentsStatus = 5;

  // The arguments the agent started the Installer with, and its collaborators.
  VISUpdater(std::vector<std::string> commandLineArguments, VISInstallerContext context);

  void start();

  // The steps, in calling order.
  void preInstall();
  void logInitialCommandLineArguments();
  [[nodiscard]] bool processCommandLineArguments(VISError* error = nullptr);
  [[nodiscard]] bool validateArguments(VISError* error = nullptr);
  void logExtractedCommandLineArguments();
  void ensureApplicationHasExitedAndInstall();
  void installApplication();
  [[nodiscard]] bool prepareDestinationFolder(VISError* error = nullptr);
  // Copies the new agent beside the installed one; hands out the copy's path.
  [[nodiscard]] bool addApplication(VISPath* stagedCopy, VISError* error = nullptr);
  // Swaps the staged copy in place of the installed agent.
  [[nodiscard]] bool removeExistingApplication(const VISPath& stagedCopy,
                                               VISError* error = nullptr);
  bool postInstall();
  bool restartOrviaDesktopAgent(const std::string& argument);
  // After a failed installation: the installed agent is started with the restart argument.
  void restartInstalledAgent(const std::string& reason);

  // The launch URI with "skipUpdateCheck=True" added to its query.
  static std::string restartURI(const std::string& launchURI);
  // Whether the text is a URL whose scheme is "VarnOrvia" in any case.
  static bool isVarnOrviaURI(const std::string& text);

  unsigned long processCheckAttempts() const { return processCheckAttempts_; }
  const std::optional<std::string>& launchUri() const { return launchUri_; }
  const std::string& mainTitle() const { return mainTitleLocalizedPhrase_; }
  const std::string& uninstallingPhrase() const { return uninstallingLocalizedPhrase_; }
  const std::string& installingPhrase() const { return installingLocalizedPhrase_; }
  const std::string& problemPhrase() const { return problemLocalizedPhrase_; }
  VISPath applicationDestinationPath() const { return applicationDestinationPath_; }

 private:
  void initializeDefaultPhrases();
  void logQuarantineAdvice();
  void log(const std::string& message, long indentation) const;
  void notify(const std::string& text, long type);
  void finish(int status);
  std::string restartArgument() const;

  std::vector<std::string> commandLineArguments_;
  std::shared_ptr<VISApplicationWrappers> application_;
  std::shared_ptr<VISSystemWrappers> system_;
  std::shared_ptr<VISUpdateSystemWrappers> updateSystem_;
  std::shared_ptr<VISNotificationManagers> notifier_;
  std::shared_ptr<VISFileIOWrappers> fileIO_;
  std::shared_ptr<VISMainThread> mainThread_;
  std::shared_ptr<VISLogging> log_;
  VISBundleCopy copier_;
  std::unique_ptr<VISBundleSwap> swap_;
  std::string stagingId_;

  unsigned long processCheckAttempts_ = 0;
  std::string applicationNameWithExtension_;
  VISPath applicationsFolder_;
  VISPath applicationDestinationPath_;
  std::optional<std::string> launchUri_;
  std::string mainTitleLocalizedPhrase_;
  std::string uninstallingLocalizedPhrase_;
  std::string installingLocalizedPhrase_;
  std::string problemLocalizedPhrase_;
};
