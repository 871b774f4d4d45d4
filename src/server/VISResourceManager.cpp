#include "server/VISResourceManager.h"

#include "server/VISOrviaCommunications.h"

namespace {

bool isValidUTF8(const VISData& data) {
  size_t i = 0;
  while (i < data.size()) {
    unsigned char c = static_cast<unsigned char>(data[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > data.size()) return false;
    for (size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(data[i + k]) >> 6) != 0x2) return false;
    }
    i += n;
  }
  return true;
}

// The first `count` characters (code points) of valid UTF-8 text.
std::string firstCharacters(const std::string& text, size_t count) {
  size_t i = 0;
  for (size_t taken = 0; i < text.size() && taken < count; ++taken) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) >> 6) == 0x2) ++i;
  }
  return text.substr(0, i);
}

std::string hexadecimalUpto(const VISData& data, size_t count) {
  static const char* hex = "0123456789abcdef";
  std::string result;
  for (size_t i = 0; i < data.size() && i < count; ++i) {
    unsigned char c = static_cast<unsigned char>(data[i]);
    if (!result.empty()) result += ' ';
    result += hex[c >> 4];
    result += hex[c & 0xF];
  }
  return result;
}

}  // namespace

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
    error.description = "The connection is nil";
  } else if (connection->getResource(resource, directory, fileIO_, &file, &error)) {
    log("Downloaded to " + file.string(), 2);
    log(createChecksumText(file), 2);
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
  if (isValidUTF8(data)) {
    return "MD5 checksum: " + checksum + ", first ten characters: " + firstCharacters(data, 10);
  }
  return "MD5 checksum: " + checksum + ", first ten bytes: " + hexadecimalUpto(data, 10);
}
