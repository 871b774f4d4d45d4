/*
 * Fills, cleans and hands out the settings of one connection. staticClassInfo ties five member
 * names to getters and setters, so deserialising uses the same locked setters as other callers;
 * onDeserialized then fills in what stayed absent, and refreshExecutableBlockingSettings brings
 * the blocked extensions into their final form. One mutex guards all fields. It is not recursive,
 * and each method that touches a field locks it for itself, so none may call another of them while
 * holding it.
 */
#include "server/VISOrviaConfiguration.h"

#include <strings.h>

#include <algorithm>
#include <cctype>

#include "json/VISClassInfoBuilder.h"

namespace {

// These names have to match those in staticClassInfo letter for letter, because shouldSerialize
// searches this list exactly and refuses a member it does not find.
const std::vector<std::string> kSerializableProperties = {
    "executablesOpeningBlocked", "installers", "nonGracefulTimeoutMinutes", "softwareUpdatePrompt",
    "fileExtensionsToBlock"};

// Strips outer white space first and outer dots second: " .exe. " becomes "exe", while the inner
// dot of ".tar.gz" stays. Text made of blanks alone or dots alone comes out empty, and the caller
// drops it.
std::string trimBlockedExtension(const std::string& entry) {
  // std::isspace is undefined for negative values other than EOF, which bytes above 127 become
  // where char is signed; hence the cast.
  auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  size_t begin = 0;
  size_t end = entry.size();
  while (begin < end && isSpace(entry[begin])) ++begin;
  while (end > begin && isSpace(entry[end - 1])) --end;
  while (begin < end && entry[begin] == '.') ++begin;
  while (end > begin && entry[end - 1] == '.') --end;
  return entry.substr(begin, end - begin);
}

// Case-insensitive, digit runs compared by their value ("file9" before "file10").
bool naturalLess(const std::string& a, const std::string& b) {
  size_t i = 0;
  size_t j = 0;
  while (i < a.size() && j < b.size()) {
    unsigned char ca = a[i];
    unsigned char cb = b[j];
    if (std::isdigit(ca) && std::isdigit(cb)) {
      // Leading zeros are skipped so that they do not count towards the length of the number:
      // "007" and "7" are equal here.
      size_t si = i;
      size_t sj = j;
      while (si < a.size() && a[si] == '0') ++si;
      while (sj < b.size() && b[sj] == '0') ++sj;
      size_t ei = si;
      size_t ej = sj;
      while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei]))) ++ei;
      while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej]))) ++ej;
      // Without leading zeros the longer run is the larger number, and runs of the same length
      // order as plain text. "99" against "100" is 2 digits against 3, so "99" comes first. No
      // number is computed, so a run of any length cannot overflow.
      if (ei - si != ej - sj) return ei - si < ej - sj;
      int order = a.compare(si, ei - si, b, sj, ej - sj);
      if (order != 0) return order < 0;
      i = ei;
      j = ej;
      continue;
    }
    int la = std::tolower(ca);
    int lb = std::tolower(cb);
    if (la != lb) return la < lb;
    ++i;
    ++j;
  }
  // At least one text is used up and everything before was equal, so the one with less left goes
  // first: ".dist" before ".distz". Equal remainders give false in both directions, as sorting
  // requires.
  return a.size() - i < b.size() - j;
}

}  // namespace

VISOrviaConfiguration::VISOrviaConfiguration() {
  resetDefaults();
}

const VISClassInfo& VISOrviaConfiguration::staticClassInfo() {
  using Self = VISOrviaConfiguration;
  static const VISClassInfo info =
      VISClassInfoBuilder<Self>("VISOrviaConfiguration")
          .boolean("executablesOpeningBlocked", &Self::executablesOpeningBlocked,
                   &Self::setExecutablesOpeningBlocked)
          .member(
              "installers", VISMemberKind::MutableList,
              [](const Self& self) -> VISMemberValue {
                VISList list;
                for (const auto& installer : self.installers()) list.emplace_back(installer);
                return list;
              },
              [](Self& self, const VISMemberValue& value) {
                const VISList* list = std::get_if<VISList>(&value);
                // A value that is not a list makes the member absent, which onDeserialized later
                // turns into an empty list.
                if (!list) return self.setInstallers(std::nullopt);
                std::vector<std::shared_ptr<VISOrviaCompatibleVersion>> installers;
                for (const auto& element : *list) {
                  auto ref = std::get_if<VISSerializableRef>(&element);
                  // Elements that are no object, or an object of another class, are left out
                  // rather than stored as null; the rest keep their order.
                  if (!ref) continue;
                  if (auto typed = std::dynamic_pointer_cast<VISOrviaCompatibleVersion>(*ref)) {
                    installers.push_back(typed);
                  }
                }
                self.setInstallers(std::move(installers));
              })
          .member(
              "nonGracefulTimeoutMinutes", VISMemberKind::Number,
              [](const Self& self) -> VISMemberValue {
                return VISNumber(static_cast<int64_t>(self.nonGracefulTimeoutMinutes()));
              },
              [](Self& self, const VISMemberValue& value) {
                const VISNumber* number = std::get_if<VISNumber>(&value);
                // Without a number the value becomes absent, and the getter then answers 10.
                self.setNonGracefulTimeoutMinutes(number ? std::optional<long>(number->int64Value())
                                                         : std::nullopt);
              })
          .boolean("softwareUpdatePrompt", &Self::softwareUpdatePrompt,
                   &Self::setSoftwareUpdatePrompt)
          .member(
              "fileExtensionsToBlock", VISMemberKind::MutableList,
              [](const Self& self) -> VISMemberValue {
                VISList list;
                for (const auto& entry : self.fileExtensionsToBlock()) list.emplace_back(entry);
                return list;
              },
              [](Self& self, const VISMemberValue& value) {
                const VISList* list = std::get_if<VISList>(&value);
                if (!list) return self.setFileExtensionsToBlock(std::nullopt);
                std::vector<std::string> entries;
                for (const auto& element : *list) {
                  if (auto text = std::get_if<std::string>(&element)) entries.push_back(*text);
                }
                self.setFileExtensionsToBlock(std::move(entries));
              })
          .build();
  return info;
}

bool VISOrviaConfiguration::shouldSerialize(const std::string& member) const {
  return std::find(kSerializableProperties.begin(), kSerializableProperties.end(), member) !=
         kSerializableProperties.end();
}

// Names the element class of the two list members, which the kind MutableList alone does not tell.
std::optional<std::string> VISOrviaConfiguration::classType(const std::string& member) const {
  if (member == "installers") return VISOrviaCompatibleVersion::staticClassInfo().name;
  if (member == "fileExtensionsToBlock") return std::string(VISClassInfo::kStringClass);
  return std::nullopt;
}

const std::vector<std::string>& VISOrviaConfiguration::serializableProperties() const {
  return kSerializableProperties;
}

const std::vector<std::string>& VISOrviaConfiguration::defaultBlockedExtensions() {
  static const std::vector<std::string> extensions = {
      ".action",        ".app",  ".bash",       ".bin",      ".cin",         ".class",
      ".command",       ".csh",  ".dist",       ".distz",    ".dylib",       ".dmg",
      ".gcx",           ".help", ".ibplugin",   ".icp",      ".inputplugin", ".ipa",
      ".ipg",           ".jar",  ".jnlp",       ".ksh",      ".menu",        ".mpkg",
      ".nib",           ".osx",  ".out",        ".pkg",      ".qtz",         ".run",
      ".service",       ".sh",   ".term",       ".terminal", ".tool",        ".trace",
      ".tracetemplate", ".war",  ".webarchive", ".wflow",    ".x11app",      ".xlib"};
  return extensions;
}

std::vector<std::string> VISOrviaConfiguration::fileExtensionsToBlock() const {
  std::lock_guard lock(mutex_);
  return fileExtensionsToBlock_.value_or(std::vector<std::string>());
}

void VISOrviaConfiguration::setFileExtensionsToBlock(
    std::optional<std::vector<std::string>> value) {
  std::lock_guard lock(mutex_);
  fileExtensionsToBlock_ = std::move(value);
}

std::vector<std::shared_ptr<VISOrviaCompatibleVersion>> VISOrviaConfiguration::installers() const {
  std::lock_guard lock(mutex_);
  // This copies the vector but not the installers: its pointers still lead to the stored objects.
  // The caller can go through the copy while another thread replaces the list.
  return installers_.value_or(std::vector<std::shared_ptr<VISOrviaCompatibleVersion>>());
}

void VISOrviaConfiguration::setInstallers(
    std::optional<std::vector<std::shared_ptr<VISOrviaCompatibleVersion>>> value) {
  std::lock_guard lock(mutex_);
  installers_ = std::move(value);
}

std::shared_ptr<VISOrviaCompatibleVersion> VISOrviaConfiguration::installerForMac() const {
  // installers() takes the lock and returns a copy, so the loop itself runs without the mutex and
  // must not be put under it. An installer without operationSystem compares as empty text and does
  // not match.
  for (const auto& installer : installers()) {
    if (installer && strcasecmp(installer->operationSystem().value_or("").c_str(), "MAC") == 0) {
      return installer;
    }
  }
  return nullptr;
}

bool VISOrviaConfiguration::executablesOpeningBlocked() const {
  std::lock_guard lock(mutex_);
  return executablesOpeningBlocked_;
}

void VISOrviaConfiguration::setExecutablesOpeningBlocked(bool value) {
  std::lock_guard lock(mutex_);
  executablesOpeningBlocked_ = value;
}

bool VISOrviaConfiguration::softwareUpdatePrompt() const {
  std::lock_guard lock(mutex_);
  return softwareUpdatePrompt_;
}

void VISOrviaConfiguration::setSoftwareUpdatePrompt(bool value) {
  std::lock_guard lock(mutex_);
  softwareUpdatePrompt_ = value;
}

long VISOrviaConfiguration::nonGracefulTimeoutMinutes() const {
  std::lock_guard lock(mutex_);
  return nonGracefulTimeoutMinutes_.value_or(kDefaultNonGracefulTimeoutMinutes);
}

void VISOrviaConfiguration::setNonGracefulTimeoutMinutes(std::optional<long> value) {
  std::lock_guard lock(mutex_);
  nonGracefulTimeoutMinutes_ = value;
}

// Members the server leaves out stay absent until onDeserialized gives them their defaults, so
// a missing fileExtensionsToBlock reads as "nothing listed" rather than as the default list.
void VISOrviaConfiguration::resetDefaults() {
  std::lock_guard lock(mutex_);
  executablesOpeningBlocked_ = false;
  installers_.reset();
  nonGracefulTimeoutMinutes_.reset();
  softwareUpdatePrompt_ = false;
  fileExtensionsToBlock_.reset();
}

void VISOrviaConfiguration::onDeserialized() {
  {
    // This block ends before the refresh call because that call locks the same mutex; one scope
    // around both would lock it twice in one thread.
    std::lock_guard lock(mutex_);
    if (!installers_) installers_.emplace();
    // Only an absent value gets the default, so a 0 that was set stays 0.
    if (!nonGracefulTimeoutMinutes_) nonGracefulTimeoutMinutes_ = kDefaultNonGracefulTimeoutMinutes;
    if (!fileExtensionsToBlock_) fileExtensionsToBlock_.emplace();
  }
  refreshExecutableBlockingSettings();
}

void VISOrviaConfiguration::refreshExecutableBlockingSettings() {
  std::lock_guard lock(mutex_);
  std::vector<std::string> cleaned;
  // For example " sh ", ".." and ".7z" become ".sh" and ".7z", sorted to ".7z", ".sh". The middle
  // entry is empty after trimming and must not turn into a bare ".".
  for (const auto& entry : fileExtensionsToBlock_.value_or(std::vector<std::string>())) {
    std::string trimmed = trimBlockedExtension(entry);
    if (!trimmed.empty()) cleaned.push_back("." + trimmed);
  }
  // The test looks at the cleaned list, so one that held just blanks or dots also brings in the
  // defaults while blocking is on. With blocking off it stays empty.
  if (executablesOpeningBlocked_ && cleaned.empty()) cleaned = defaultBlockedExtensions();
  // Sorting has to follow the defaults, whose table has ".dylib" ahead of ".dmg". Duplicates are
  // kept, and entries that compare equal, such as ".SH" and ".sh", stay in the order they came.
  std::stable_sort(cleaned.begin(), cleaned.end(), naturalLess);
  fileExtensionsToBlock_ = std::move(cleaned);
}
