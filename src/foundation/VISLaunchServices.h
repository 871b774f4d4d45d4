#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/VISError.h"
#include "foundation/VISTypes.h"

// The desktop's default applications, content types and launching. Applications are named by
// an identifier of the desktop (on Linux a desktop-file id such as "libreoffice-writer.desktop")
// or the path of their entry; the agent's two foreign identifiers "com.microsoft.Word" and
// "com.microsoft.Outlook" stand for the installed word processor and the default mail client.
// Platform errors keep the platform's domain and code. Callable from any thread.
class VISLaunchServices {
 public:
  virtual ~VISLaunchServices() = default;
  // The launch services of this platform, made on first use (the platform's sources provide it).
  static std::shared_ptr<VISLaunchServices> sharedInstance();

  // The platform's number for an application that is not installed.
  virtual long applicationNotFoundCode() const = 0;
  // The content type of the file (from its contents when it exists, else from its name) and the
  // id of its default application. True when an application opens it.
  virtual bool getInfoForFile(const VISPath& file, std::string* application, std::string* type) = 0;
  // The local path of a plain path or a file:// URI; none for other URIs.
  virtual std::optional<VISPath> localPath(const std::string& url) = 0;
  // Whether an application handles the URI's scheme.
  virtual bool hasHandlerForScheme(const std::string& url) = 0;
  // The entry (desktop file) of the application; false for an unknown one.
  virtual bool desktopEntryForApplication(const std::string& identifier, std::string* path) = 0;
  // Opens a file path, a file:// URI or any other URI with its default application.
  [[nodiscard]] virtual bool openWithDefaultApplication(const std::string& url,
                                                        VISError* error = nullptr) = 0;
  // The program the application's entry starts (its first word, its quotes removed); false for
  // an unknown application.
  virtual bool executableOfApplication(const std::string& application, std::string* executable) = 0;
  // Launches the application with the URIs, handed over as they are.
  [[nodiscard]] virtual bool launchApplicationWithURIs(const std::string& application,
                                                       const std::vector<std::string>& uris,
                                                       VISError* error = nullptr) = 0;
  // Launches the application with the files.
  [[nodiscard]] virtual bool launchApplication(const std::string& application,
                                               const std::vector<std::string>& files,
                                               VISError* error = nullptr) = 0;
};
