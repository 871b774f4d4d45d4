/*
 * Fetches a resource through the connection it is given and logs each step, ending with a checksum
 * line for the written file. The result of that last step does not affect the download: an
 * unreadable file just changes the logged text.
 */
#include "server/VISResourceManager.h"

#include "foundation/VISDataHelpers.h"
#include "foundation/VISStringHelpers.h"
#include "server/VISOrviaCommunications.h"

VISResourceManager::VISResourceManager(std::shared_ptr<VISFileIOWrappers> fileIO,
                                       std::shared_ptr<VISLogging> log, std::string logIdentifier,
                                       std::shared_ptr<VISSystemWrappers> system)
    : fileIO_(std::move(fileIO)),
      log_(std::move(log)),
      logIdentifier_(std::move(logIdentifier)),
      system_(std::move(system)) {}

void VISResourceManager::log(const std::string& message, long indentation) {
  if (log_) log_->writeLogEntry(message, indentation, logIdentifier_);
}

bool VISResourceManager::downloadResource(const std::string& resource,
                                          const std::shared_ptr<VISOrviaCommunications>& connection,
                                          const VISPath& directory, VISPath* filePath) {
  log("Downloading '/" + resource + "'", 1);
  VISPath file;
  VISError error;
  if (!connection) {
    // A missing connection takes the same path as a failed download, so both end in the one log
    // entry below and return false.
    error.description = "The connection is nil";
  } else if (connection->getResource(resource, directory, fileIO_, &file, &error)) {
    log("Downloaded to " + file.string(), 2);
    log(createChecksumText(file), 2);
    // The caller's path is written on success only and keeps its old value otherwise.
    if (filePath) *filePath = file;
    return true;
  }
  log("The resource '/" + resource + "' was not downloaded from the server: " + error.description,
      2);
  return false;
}

std::string VISResourceManager::createChecksumText(const VISPath& file) {
  VISData data;
  VISError error;
  if (!fileIO_->read(file, &data, &error)) {
    return "Unable to get MD5 checksum: " + error.description;
  }
  std::string checksum = system_->md5String(data);
  std::u32string characters;
  // The whole file is decoded, and text is then cut by code points, so a character of several
  // bytes is not split. Shorter files give what they have.
  if (VISStringHelpers::decodeUTF8(data, &characters)) {
    return "MD5 checksum: " + checksum +
           ", first ten characters: " + VISStringHelpers::encodeUTF8(characters.substr(0, 10));
  }
  // Content that does not decode as UTF-8 is shown as hexadecimal instead.
  return "MD5 checksum: " + checksum +
         ", first ten bytes: " + VISDataHelpers::hexadecimalStringUpto(data, 10);
}
