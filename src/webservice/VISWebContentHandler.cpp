/*
 * Loads a fixed set of pages from a resources folder into memory and answers lookups by URL path.
 * The constructor fills two maps under the same lower-case keys, one with page text and one with
 * content types; the const lookups only read them. Stored pages still contain their placeholders,
 * which performReplacements fills when an answer is made, keeping the last result per thread and
 * leaving the substitution to fill.
 */
#include "webservice/VISWebContentHandler.h"

#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include "foundation/VISApplicationWrappers.h"
#include "foundation/VISStringHelpers.h"
#include "webservice/VISHTTPLocalServerResponse.h"

namespace {
const char* kHTMLType = "text/html; charset=utf-8";

}  // namespace

VISWebContentHandler::VISWebContentHandler(std::shared_ptr<VISApplicationWrappers> application,
                                           const std::string& resourcesFolder)
    : application_(std::move(application)), resourcesFolder_(resourcesFolder) {
  // Paths registered here must be lower case, because the lookups lower the requested path first:
  // "/JsonTest" finds "/jsontest".
  addPage("stylesheet.css", "text/css; charset=utf-8", {"/stylesheet.css"});
  addPage("jsonTestPage.htm", kHTMLType,
          {"/jsontest", "/jsontest/", "/jsontest/index.htm", "/jsontest/index.html"});
  addPage("index.htm", kHTMLType, {"/", "/index.htm", "/index.html"});
  // Without error.htm the text stays empty, and getErrorPage then returns an empty body.
  errorContent_ = readResource("error.htm").value_or("");
}

std::shared_ptr<VISWebContentHandler> VISWebContentHandler::sharedInstance(
    std::shared_ptr<VISApplicationWrappers> application) {
  static std::once_flag once;
  static std::shared_ptr<VISWebContentHandler> instance;
  // Concurrent first callers wait here until the instance exists. The application passed by later
  // callers is ignored.
  std::call_once(once, [&] {
    std::string folder;
    if (application) folder = (application->appPath() / "Contents" / "Resources").string();
    instance = std::make_shared<VISWebContentHandler>(application, folder);
  });
  return instance;
}

void VISWebContentHandler::addPage(const std::string& resource, const std::string& contentType,
                                   std::initializer_list<const char*> paths) {
  std::optional<std::string> content = readResource(resource);
  // An unreadable resource registers none of its paths, so they count as unknown instead of being
  // served empty.
  if (!content) return;
  for (const char* path : paths) {
    urlContentMap_[path] = *content;
    urlContentTypeMap_[path] = contentType;
  }
}

std::optional<std::string> VISWebContentHandler::readResource(const std::string& name) const {
  // An empty folder would make the name relative to the working directory.
  if (resourcesFolder_.empty()) return std::nullopt;
  std::ifstream file(std::filesystem::path(resourcesFolder_) / name, std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

std::string VISWebContentHandler::pathOf(const std::string& url) {
  std::string rest = url;
  size_t scheme = rest.find("://");
  if (scheme != std::string::npos) {
    // Starting after "://" skips its own two slashes, so the next one found begins the path.
    size_t pathStart = rest.find('/', scheme + 3);
    rest = pathStart == std::string::npos ? "/" : rest.substr(pathStart);
  }
  size_t end = rest.find_first_of("?#");
  if (end != std::string::npos) rest = rest.substr(0, end);
  return rest.empty() ? "/" : rest;
}

std::optional<std::string> VISWebContentHandler::getContentFor(const std::string& url) const {
  auto found = urlContentMap_.find(VISStringHelpers::toLower(pathOf(url)));
  if (found == urlContentMap_.end()) return std::nullopt;
  return found->second;
}

// Uses the same key as getContentFor, so both find a given URL or neither does.
std::optional<std::string> VISWebContentHandler::getContentTypeFor(const std::string& url) const {
  auto found = urlContentTypeMap_.find(VISStringHelpers::toLower(pathOf(url)));
  if (found == urlContentTypeMap_.end()) return std::nullopt;
  return found->second;
}

// The message and URL can carry request text; both are escaped during filling. Only the path of
// the URL is shown.
std::string VISWebContentHandler::getErrorPage(int statusCode, const std::string& message,
                                               const std::string& url) const {
  return performReplacements(
      errorContent_,
      {{"{HTTP_STATUS_CODE}", std::to_string(statusCode)},
       {"{HTTP_STATUS_DESCRIPTION}",
        VISHTTPLocalServerResponse::reasonPhraseForStatusCode(statusCode)},
       {"{ERROR_COMMENTS}", message},
       {"{URL}", pathOf(url)},
       {"{ODANAME}", application_ ? application_->webListenerVersion() : std::string()}});
}

// One pass over the page: each placeholder found is replaced by its escaped value, and what a
// value brings is never taken for a placeholder itself. A service fills the same page with the
// same values for every request, so each thread keeps its last result.
std::string VISWebContentHandler::performReplacements(
    const std::string& text, const std::map<std::string, std::string>& replacements) {
  struct Filled {
    std::string text;
    std::map<std::string, std::string> replacements;
    std::string result;
  };
  thread_local Filled last;
  // Page and values must both match exactly. A thread that alternates between two pages refills
  // each time, since one entry is kept.
  if (last.text == text && last.replacements == replacements) return last.result;
  std::string result = fill(text, replacements);
  last = {text, replacements, result};
  return result;
}

std::string VISWebContentHandler::fill(const std::string& text,
                                       const std::map<std::string, std::string>& replacements) {
  // One placeholder that occurs in the text: a pointer to the caller's map key, its escaped value
  // and its next known position.
  struct Slot {
    const std::string* placeholder;
    std::string value;
    size_t next;
  };
  std::vector<Slot> slots;
  slots.reserve(replacements.size());
  for (const auto& [placeholder, value] : replacements) {
    // An empty placeholder would match everywhere and never move start forward.
    if (placeholder.empty()) continue;
    size_t next = text.find(placeholder);
    if (next != std::string::npos) slots.push_back({&placeholder, sanitizeHTML(value), next});
  }
  std::string result;
  result.reserve(text.size() + 64);
  size_t start = 0;
  // Each round takes the nearest placeholder. With {X}=1 and {Y}=2, "a{X}b{Y}" matches at 1,
  // giving "a1" and start 4, then at 5, giving "a1b2".
  for (;;) {
    Slot* first = nullptr;
    for (Slot& slot : slots) {
      // Only positions already passed are searched again. npos is the largest size_t, so an
      // exhausted slot is left alone.
      if (slot.next < start) slot.next = text.find(*slot.placeholder, start);
      if (slot.next != std::string::npos && (!first || slot.next < first->next)) first = &slot;
    }
    if (!first) break;
    result.append(text, start, first->next - start).append(first->value);
    start = first->next + first->placeholder->size();
  }
  result.append(text, start, std::string::npos);
  return result;
}

// Works bytewise; UTF-8 multi-byte sequences pass unchanged. Entities already present are escaped
// again: "&lt;" becomes "&amp;lt;".
std::string VISWebContentHandler::sanitizeHTML(const std::string& text) {
  std::string result;
  result.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        result += "&amp;";
        break;
      case '"':
        result += "&quot;";
        break;
      case '\'':
        result += "&apos;";
        break;
      case '<':
        result += "&lt;";
        break;
      case '>':
        result += "&gt;";
        break;
      default:
        result += c;
    }
  }
  return result;
}
