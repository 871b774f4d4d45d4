#pragma once

#include <optional>
#include <string>
#include <vector>

#include "foundation/VISError.h"
#include "foundation/VISTypes.h"

// Default applications, content types and launching through GIO. Applications are named by
// their desktop-file id ("libreoffice-writer.desktop") or the path of their desktop entry.
// Platform errors keep GIO's domain ("g-io-error-quark") and code.
class VISGioLauncher {
 public:
  // GIO's G_IO_ERROR_NOT_FOUND, the number reported for an application that is not installed.
  static constexpr long kApplicationNotFoundCode = 1;

  // The content type of the file (from its contents when it exists, else from its name) and the
  // id of its default application. True when an application opens it.
  static bool getInfoForFile(const VISPath& file, std::string* application, std::string* type);
  // The local path of a plain path or a file:// URI; none for other URIs.
  static std::optional<VISPath> localPath(const std::string& url);
  // Whether an application handles the URI's scheme (x-scheme-handler/<scheme>).
  static bool hasHandlerForScheme(const std::string& url);
  // The desktop entry file of the application; none for an unknown one. The agent's two
  // foreign identifiers map to this desktop's programs: "com.microsoft.Word" to the installed
  // word processor and "com.microsoft.Outlook" to the default mail client.
  static bool desktopEntryForApplication(const std::string& identifier, std::string* path);
  // Opens a file path, a file:// URI or any other URI with its default application.
  static bool openWithDefaultApplication(const std::string& url, VISError* error = nullptr);
  // The program the application's desktop entry starts (the first word of its Exec line, its
  // quotes removed); false for an unknown application.
  static bool executableOfApplication(const std::string& application, std::string* executable);
  // Launches the application (identifier as above, or a desktop entry's path) with the URIs,
  // handed over as they are.
  static bool launchApplicationWithURIs(const std::string& application,
                                        const std::vector<std::string>& uris,
                                        VISError* error = nullptr);
  // Launches the application (identifier as above, or a desktop entry's path) with the files.
  static bool launchApplication(const std::string& application,
                                const std::vector<std::string>& files, VISError* error = nullptr);
};
