/*
 * Keeps a local path and a server-side name under one mutex and converts the path to and from a
 * file URL for the JSON form. The local names are derived from the path on each call, so setURL
 * changes them too, while the server name stays until it is set itself. Each accessor locks for
 * itself and returns a copy.
 */
#include "jobs/VISOrviaDocument.h"

#include <cctype>
#include <cstdio>

#include "foundation/VISStringHelpers.h"
#include "json/VISClassInfoBuilder.h"

namespace {

std::optional<std::string> fileName(const VISPath& url) {
  if (url.empty()) return std::nullopt;
  return url.filename().string();
}

// Takes an unsigned char because std::isalnum is undefined for negative values, which bytes of
// non-ASCII names could be. The slash is kept so that path separators survive.
bool keepsInURL(unsigned char c) {
  return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
}

}  // namespace

VISOrviaDocument::VISOrviaDocument(const VISPath& url, const std::optional<std::string>& orviaName)
    : url_(url), orviaNameWithExtension_(orviaName) {}

const VISClassInfo& VISOrviaDocument::staticClassInfo() {
  static const VISClassInfo info =
      VISClassInfoBuilder<VISOrviaDocument>("VISOrviaDocument")
          .url(
              "URL",
              [](const VISOrviaDocument& document) -> std::optional<std::string> {
                // Read once into a local, so the empty check and the conversion see the same path
                // even if another thread renames the document in between.
                VISPath url = document.URL();
                if (url.empty()) return std::nullopt;
                return fileURLFromPath(url);
              },
              [](VISOrviaDocument& document, const std::optional<std::string>& text) {
                if (!text) {
                  document.setURL(VISPath());
                } else if (auto path = pathFromFileURL(*text)) {
                  // Text that is no usable file URL leaves the current path unchanged; only an
                  // absent value clears it.
                  document.setURL(*path);
                }
              })
          .string("orviaNameWithExtension", &VISOrviaDocument::orviaNameWithExtension,
                  &VISOrviaDocument::setOrviaNameWithExtension)
          .build();
  return info;
}

// A member added to staticClassInfo also needs its name here, or this answers false for it.
bool VISOrviaDocument::shouldSerialize(const std::string& member) const {
  return member == "URL" || member == "orviaNameWithExtension" || member == "guid";
}

std::optional<std::string> VISOrviaDocument::orviaNameWithoutExtension() const {
  return getNameWithoutExtension(orviaNameWithExtension());
}

std::optional<std::string> VISOrviaDocument::orviaNameWithExtension() const {
  std::lock_guard lock(mutex_);
  return orviaNameWithExtension_;
}

void VISOrviaDocument::setOrviaNameWithExtension(const std::optional<std::string>& value) {
  std::lock_guard lock(mutex_);
  orviaNameWithExtension_ = value;
}

std::optional<std::string> VISOrviaDocument::nameWithoutExtension() const {
  return getNameWithoutExtension(nameWithExtension());
}

// Goes through URL() without holding the lock, because the mutex is not recursive and locking it
// twice would deadlock.
std::optional<std::string> VISOrviaDocument::nameWithExtension() const {
  return fileName(URL());
}

VISPath VISOrviaDocument::URL() const {
  std::lock_guard lock(mutex_);
  return url_;
}

void VISOrviaDocument::setURL(const VISPath& value) {
  std::lock_guard lock(mutex_);
  url_ = value;
}

std::optional<std::string> VISOrviaDocument::getNameWithoutExtension(
    const std::optional<std::string>& name) {
  if (!name) return std::nullopt;
  // Only the last dot counts: "a.tar.gz" gives "a.tar", and ".docx" gives an empty text, not none.
  std::size_t dot = name->rfind('.');
  if (dot == std::string::npos) return name;
  return name->substr(0, dot);
}

std::optional<std::string> VISOrviaDocument::getExtension(const std::optional<std::string>& name) {
  if (!name) return std::nullopt;
  // "report." has a dot with nothing after it and gives an empty extension, whereas "report" gives
  // none.
  std::size_t dot = name->rfind('.');
  if (dot == std::string::npos) return std::nullopt;
  return name->substr(dot + 1);
}

std::string VISOrviaDocument::fileURLFromPath(const VISPath& path) {
  if (path.empty()) return "";
  std::string text = "file://";
  // Works byte by byte, so a UTF-8 "é" becomes "%C3%A9".
  for (unsigned char c : path.string()) {
    if (keepsInURL(c)) {
      text += static_cast<char>(c);
    } else {
      // Room for "%", two hex digits and the terminating zero.
      char escaped[4];
      std::snprintf(escaped, sizeof(escaped), "%%%02X", c);
      text += escaped;
    }
  }
  return text;
}

std::optional<VISPath> VISOrviaDocument::pathFromFileURL(const std::string& text) {
  // A plain path is taken literally: "/a%20b" keeps its "%20".
  if (!text.empty() && text[0] == '/') return VISPath(text);
  const std::string prefix = "file://";
  if (text.rfind(prefix, 0) != 0) return std::nullopt;
  std::string encoded = text.substr(prefix.size());
  // "file://localhost/x" names the same file as "file:///x".
  if (encoded.rfind("localhost/", 0) == 0) encoded = encoded.substr(9);
  if (encoded.empty() || encoded[0] != '/') return std::nullopt;
  std::optional<std::string> decoded = VISStringHelpers::percentDecode(encoded);
  if (!decoded) return std::nullopt;
  return VISPath(*decoded);
}
