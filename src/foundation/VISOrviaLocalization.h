#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/VISOrviaLocalizations.h"

class VISApplicationWrappers;
class VISLogging;

// One phrase set: the texts of one connection's language over the English defaults. Readers on
// any thread see either the old or the new map, never a half-filled one.
class VISOrviaLocalization : public VISOrviaLocalizations {
 public:
  // Whether the global configuration's localisationDebug flag is set; read at every refill.
  using DebugFlag = std::function<bool()>;
  using PhraseMap = std::map<std::string, std::string>;

  static constexpr const char* PrefixFallback = "\xF0\x9F\x94\xB4";  // red circle
  static constexpr const char* PrefixGood = "\xE2\x9C\x85";          // check mark

  VISOrviaLocalization(DebugFlag localisationDebug,
                       std::shared_ptr<VISApplicationWrappers> application);

  // The 63 English defaults by key.
  static const PhraseMap& defaultPhrases();

  void setDefaults();
  // Lays "KEY=text" lines from the server over the defaults.
  void updatePhrases(const std::string& phraseText);
  void logLanguageData(VISLogging& log) const;

  PhraseMap languageDictionary() const;
  unsigned long updatedTokensCount() const;
  // The phrase stored under the key (upper case), empty text when there is none.
  std::string phrase(const std::string& key) const;

  // "<mainTitle> <version> <application version>", the title of most notifications.
  std::string appNameAndVersionLocalized() const override;

  std::string saveFilesToDoclib() const override;
  std::string saveFilesToDoclibFailed() const override;
  std::string unsafeDocumentBlocked(const std::string& document,
                                    const std::string& fileExtension) const override;
  std::string openingDocumentForEditLocked() const override;
  std::string documentOpenForEditX(const std::string& document) const override;
  std::string documentOpen(const std::string& document) const override;
  std::string documentAlreadyOpen() const override;
  std::string documentCouldNotBeOpened() const override;
  std::string retrievingDocument() const override;
  std::string savingDocumentX(const std::string& document) const override;
  std::string documentUploadFailed() const override;
  std::string documentXHasBeenDiscarded(const std::string& document) const override;
  std::string documentXHasBeenSaved(const std::string& document) const override;
  std::string microsoftWordNotAvailableForTemplate(const std::string& templateName) const override;
  std::string attachmentXofY(long x, long count) const override;
  std::string newEmail() const override;
  std::string emailTemplateUnretrievable() const override;
  std::string completed() const override;
  std::string connected() const;
  std::string connecting() const;
  std::string connectionFailedBadResponse() const;
  std::string connectionFailedNoPorts() const;
  std::string disconnected() const;
  std::string noAssociatedApplicationForDocument(const std::string& document) const override;
  std::string processedX(long x, long of) const override;
  std::string unsupportedFeature() const override;
  std::string createOffice365EmailFailed() const override;
  std::string aboutODA() const;
  std::string mainMenuApplicationTitle() const;
  std::string dateColumn() const;
  std::string hideMainOdaWindow() const;
  std::string lastReceivedContentTextField() const;
  std::string lastReceivedContentLengthColumn() const;
  std::string lastReceivedDateColumn() const;
  std::string messageColumn() const;
  std::string mainTitle() const;
  std::string networkTab() const;
  std::string openOdaFolder() const;
  std::string mainMenuOptionTitle() const;
  std::string portColumn() const;
  std::string mainOdaWindowText() const;
  std::string protocolColumn() const;
  std::string quit() const;
  std::string showMainOdaWindow() const;
  std::string supportMode() const;
  std::string uriTab() const;
  std::string version() const;
  std::string viewLog() const;
  std::string cryptographyInvalidCertificate() const;
  std::string cryptographyResourcesMissing() const;
  std::string cryptographyFirefoxFailed() const;
  std::string cryptographyFirefoxInstalled() const;
  std::string updateCommunicationProblem() const;
  std::string updateDigitalSignatureProblem() const;
  std::string updateDownloadProblem() const;
  std::string updateFailedMessage(const std::string& reason) const;
  std::string updateIncompatibleVersion(const std::string& requiredVersion,
                                        const std::string& currentVersion) const;
  std::string updateInstalling() const;
  std::string updateInstallingVersion(const std::string& version) const;
  std::string updateRemovingVersion(const std::string& version) const;
  std::string updateUpdaterProblem() const;
  std::string updateUpdaterStartProblem() const;
  std::string updateWriteProblem() const;

 private:
  std::string fill(const std::string& key, const std::string& first,
                   const std::string& second = {}) const;
  bool debug() const;

  DebugFlag localisationDebug_;
  std::shared_ptr<VISApplicationWrappers> application_;
  mutable std::mutex mutex_;
  PhraseMap languageDictionary_;
  unsigned long updatedTokensCount_ = 0;
};
