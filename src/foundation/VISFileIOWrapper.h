#pragma once

#include <mutex>

#include "foundation/VISFileIOWrappers.h"

// The file-system wrapper over std::filesystem and POSIX calls. Never throws: platform
// failures come back as errors of NSPOSIXErrorDomain with the errno value.
class VISFileIOWrapper : public VISFileIOWrappers {
 public:
  // The modes of the folders createDirectoryAtPath makes and the files write makes: the user's
  // alone (a file write replaces keeps the mode it had).
  static constexpr unsigned kFolderMode = 0700;
  static constexpr unsigned kNewFileMode = 0600;

  [[nodiscard]] bool append(const std::string& text, const VISPath& file,
                            VISError* error = nullptr) override;
  [[nodiscard]] bool contentsOfDirectoryAtPath(const VISPath& folder,
                                               std::vector<std::string>* contents,
                                               VISError* error = nullptr) override;
  [[nodiscard]] bool copyItem(const VISPath& from, const VISPath& to,
                              VISError* error = nullptr) override;
  [[nodiscard]] bool createDirectoryAtPath(const VISPath& folder,
                                           VISError* error = nullptr) override;
  [[nodiscard]] bool directoryExistsAtPath(const VISPath& path, VISError* error = nullptr) override;
  std::vector<std::string> getProfileDirectoriesForMozillaInstalledAt(
      const std::string& folder) override;
  [[nodiscard]] bool moveItem(const VISPath& from, const VISPath& to,
                              VISError* error = nullptr) override;
  [[nodiscard]] bool read(const VISPath& file, VISData* into, VISError* error = nullptr) override;
  [[nodiscard]] bool readLimitedFile(const VISPath& file, std::size_t limit, VISData* into,
                                     VISError* error = nullptr) override;
  [[nodiscard]] bool readRegularFile(const VISPath& file, const VISPath& folder, std::size_t limit,
                                     VISData* into, VISError* error = nullptr) override;
  [[nodiscard]] bool removeItemAtPath(const VISPath& path, VISError* error = nullptr) override;
  [[nodiscard]] bool rename(const VISPath& file, const std::string& newFilename,
                            VISPath* updatedUrl, VISError* error = nullptr) override;
  [[nodiscard]] bool setAttributes(int16_t permissions, const VISPath& path,
                                   VISError* error = nullptr) override;
  [[nodiscard]] bool subpathsOfDirectoryAtPath(const VISPath& folder,
                                               std::vector<std::string>* contents,
                                               VISError* error = nullptr) override;
  [[nodiscard]] bool write(const VISData& data, const VISPath& path,
                           VISError* error = nullptr) override;

  // An empty path fails with 1002 "The path must be greater than 0 characters".
  [[nodiscard]] static bool validatePath(const VISPath& path, VISError* error = nullptr);

 private:
  std::mutex locker_;
};
