#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

class VISApplicationWrappers;

// The static pages of the local web service (start page, JSON test page, style sheet, error
// page), read once from the bundle's resources, and the filling of their placeholders.
class VISWebContentHandler {
 public:
  // Reads the pages from the application's resources folder (Contents/Resources).
  VISWebContentHandler(std::shared_ptr<VISApplicationWrappers> application,
                       const std::string& resourcesFolder);
  // The shared instance, made on first use with the given application wrapper.
  static std::shared_ptr<VISWebContentHandler> sharedInstance(
      std::shared_ptr<VISApplicationWrappers> application);

  // The page for the URL's path (lower-cased, query ignored), or none.
  std::optional<std::string> getContentFor(const std::string& url) const;
  std::optional<std::string> getContentTypeFor(const std::string& url) const;
  std::string getErrorPage(int statusCode, const std::string& message,
                           const std::string& url) const;

  static std::string performReplacements(const std::string& text,
                                         const std::map<std::string, std::string>& replacements);
  static std::string sanitizeHTML(const std::string& text);
  // The path of a URL or request target, without query or fragment ("/a/b").
  static std::string pathOf(const std::string& url);

 private:
  static std::string fill(const std::string& text,
                          const std::map<std::string, std::string>& replacements);
  void addPage(const std::string& resource, const std::string& contentType,
               std::initializer_list<const char*> paths);
  std::optional<std::string> readResource(const std::string& name) const;

  std::shared_ptr<VISApplicationWrappers> application_;
  std::string resourcesFolder_;
  std::map<std::string, std::string> urlContentMap_;
  std::map<std::string, std::string> urlContentTypeMap_;
  std::string errorContent_;
};
