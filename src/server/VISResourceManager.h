/*
 * Keeps the collaborators that downloading and checksumming share, so that callers pass just the
 * resource, connection and folder.
 */
#pragma once

#include <memory>
#include <string>

#include "foundation/VISFileIOWrappers.h"
#include "foundation/VISLogging.h"
#include "foundation/VISSystemWrappers.h"
#include "server/VISResourceManagers.h"

class VISResourceManager : public VISResourceManagers {
 public:
  // initWith:log:logIdentifier:system:
  VISResourceManager(std::shared_ptr<VISFileIOWrappers> fileIO, std::shared_ptr<VISLogging> log,
                     std::string logIdentifier, std::shared_ptr<VISSystemWrappers> system);

  bool downloadResource(const std::string& resource,
                        const std::shared_ptr<VISOrviaCommunications>& connection,
                        const VISPath& directory, VISPath* filePath) override;
  std::string createChecksumText(const VISPath& file) override;

 private:
  // Does nothing without a log; otherwise adds logIdentifier_ to the entry.
  void log(const std::string& message, long indentation);

  // Unlike log_, this and system_ are used without a null check, so both must be set.
  std::shared_ptr<VISFileIOWrappers> fileIO_;
  std::shared_ptr<VISLogging> log_;
  std::string logIdentifier_;
  std::shared_ptr<VISSystemWrappers> system_;
};
