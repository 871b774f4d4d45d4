#pragma once

#include "foundation/VISLaunchServices.h"

// The launch services on GIO: applications are desktop entries, named by their desktop-file id
// ("libreoffice-writer.desktop") or the path of the entry. Platform errors keep GIO's domain
// ("g-io-error-quark") and code.
class VISGioLauncher : public VISLaunchServices {
 public:
  // GIO's G_IO_ERROR_NOT_FOUND, the number reported for an application that is not installed.
  static constexpr long kApplicationNotFoundCode = 1;

  long applicationNotFoundCode() const override { return kApplicationNotFoundCode; }
  bool getInfoForFile(const VISPath& file, std::string* application, std::string* type) override;
  std::optional<VISPath> localPath(const std::string& url) override;
  // x-scheme-handler/<scheme> has a default application.
  bool hasHandlerForScheme(const std::string& url) override;
  // "com.microsoft.Word" is LibreOffice Writer's entry where installed, else the default
  // application of .docx files; "com.microsoft.Outlook" the default application of mailto.
  bool desktopEntryForApplication(const std::string& identifier, std::string* path) override;
  [[nodiscard]] bool openWithDefaultApplication(const std::string& url,
                                                VISError* error = nullptr) override;
  // The first word of the entry's Exec line; GIO's own executable would keep its quotes.
  bool executableOfApplication(const std::string& application, std::string* executable) override;
  [[nodiscard]] bool launchApplicationWithURIs(const std::string& application,
                                               const std::vector<std::string>& uris,
                                               VISError* error = nullptr) override;
  [[nodiscard]] bool launchApplication(const std::string& application,
                                       const std::vector<std::string>& files,
                                       VISError* error = nullptr) override;
};
