/*
 * Gives tests a client that can be built without a server: each command returns false at once and
 * leaves its out-parameters and the VISError as the caller passed them. The one thing it knows is
 * an optional service identity, which the constructor stores and both identifier() and
 * uniqueName() read. A derived fake replaces single commands and inherits failure for the rest, so
 * a code path that reaches a command the test did not plan for sees a plain failure.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "server/VISOrviaCommunications.h"
#include "server/VISWebServiceIdentifier.h"

namespace vistest {

// An Automation Manager client that answers every command with failure; fakes derive from it
// and override only the commands their test is about.
class VISNullCommunications : public VISOrviaCommunications {
 public:
  // A null identity is a valid state: identifier() then returns null, and uniqueName() falls back
  // to a fixed text.
  explicit VISNullCommunications(std::shared_ptr<VISWebServiceIdentifier> identity = nullptr)
      : identity_(std::move(identity)) {}

  std::shared_ptr<VISWebServiceIdentifier> identifier() const override { return identity_; }
  bool getDocumentFileName(std::string*, const std::optional<VISDocumentRequest>&,
                           VISError*) override {
    return false;
  }
  // The two downloadDocument overloads differ in the extra string before the path. A fake that
  // overrides just one hides the other for calls made through the fake's own type; calls through a
  // base reference still reach both.
  bool downloadDocument(const std::optional<VISDocumentRequest>&, const VISPath&,
                        const std::shared_ptr<VISFileIOWrappers>&, VISDownloadedFile*,
                        VISError*) override {
    return false;
  }
  bool unlockDocument(const std::optional<VISDocumentRequest>&, VISError*) override {
    return false;
  }
  bool updateDocument(const std::optional<VISDocumentRequest>&, const VISData&,
                      VISError*) override {
    return false;
  }
  bool downloadDocument(const std::optional<VISDocumentRequest>&, const std::string&,
                        const VISPath&, const std::shared_ptr<VISFileIOWrappers>&,
                        VISDownloadedFile*, VISError*) override {
    return false;
  }
  bool downloadGenericDocument(const std::optional<VISDocumentRequest>&, const std::string&,
                               const VISPath&, const std::shared_ptr<VISFileIOWrappers>&,
                               VISDownloadedFile*, VISError*) override {
    return false;
  }
  bool getSystemSettings(std::string*, VISError*) override { return false; }
  bool getLocalizationTokens(std::string*, VISError*) override { return false; }
  bool getSessionState(bool*, VISError*) override { return false; }
  bool notifyOrviaDesktopAgentPort(long, VISError*) override { return false; }
  bool notifyOrviaDesktopAgentPortSuccess(std::optional<long>, VISError*) override { return false; }
  bool notifyOrviaDesktopAgentPortFailure(long, VISError*) override { return false; }
  bool createDocument(long*, const std::string&, const std::string&, const std::string&,
                      const std::string&, const std::optional<VISData>&, VISError*) override {
    return false;
  }
  bool documentLibraryUploadComplete(const std::string&, VISError*) override { return false; }
  bool getResource(const std::string&, const VISPath&, const std::shared_ptr<VISFileIOWrappers>&,
                   VISPath*, VISError*) override {
    return false;
  }
  bool retrieveFromInternet(std::shared_ptr<VISLoadedResource>*, const std::string&,
                            VISError*) override {
    return false;
  }
  // Two clients without an identity share the name "fake", so a test that must tell clients apart
  // by name has to give them identities with different URLs.
  std::string uniqueName() const override { return identity_ ? identity_->URL() : "fake"; }

 protected:
  // Protected so that a derived fake can read or swap the identity; there is no lock, so a swap
  // must not race with identifier() or uniqueName().
  std::shared_ptr<VISWebServiceIdentifier> identity_;
};

}  // namespace vistest
