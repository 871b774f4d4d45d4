#pragma once

#include <string>
#include <vector>

#include "foundation/VISError.h"
#include "foundation/VISTypes.h"

// Default applications, content types and launching through GIO. Applications are named by
// their desktop-file id ("libreoffice-writer.desktop") or the path of their desktop entry.
// Platform errors keep GIO's domain ("g-io-error-quark") and code.
class VISGioLauncher {
 public:
  // The content type of the file (from its contents when it exists, else from its name) and the
  // id of its default application. True when an application opens it.
  static bool getInfoForFile(const VISPath& file, std::string* application, std::string* type);
  // The desktop entry file of the application; none for an unknown one. The agent's two
  // foreign identifiers map to this desktop's programs: "com.microsoft.Word" to the installed
  // word processor and "com.microsoft.Outlook" to the default mail client.
  static bool desktopEntryForApplication(const std::string& identifier, std::string* path);
  // Opens a file path, a file:// URI or any other URI with its default application.
  static bool openWithDefaultApplication(const std::string& url, VISError* error = nullptr);
  // Launches the application (identifier as above, or a desktop entry's path) with the files.
  static bool launchApplication(const std::string& application,
                                const std::vector<std::string>& files, VISError* error = nullptr);
};
