#include "foundation/linux/VISGioLauncher.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <memory>

#include "foundation/VISErrors.h"
#include "foundation/VISPointerHelpers.h"

static_assert(VISGioLauncher::kApplicationNotFoundCode == G_IO_ERROR_NOT_FOUND);

namespace {

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, ObjectUnref>;

struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<char, GFree>;

const char* const kWordIdentifier = "com.microsoft.Word";
const char* const kOutlookIdentifier = "com.microsoft.Outlook";
const char* const kWordDocumentType =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
// The desktop entries under which distributions and Flatpak install the word processor.
const char* const kWordProcessorEntries[] = {"libreoffice-writer.desktop",
                                             "org.libreoffice.LibreOffice.writer.desktop"};

void setPlatformError(VISError* error, GError* platformError) {
  if (!platformError) return;
  VISPointerHelpers::set(error, VISError::make(g_quark_to_string(platformError->domain),
                                               platformError->code, platformError->message));
  g_error_free(platformError);
}

bool hasSuffix(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

GAppInfo* desktopEntry(const std::string& id) {
  GDesktopAppInfo* info = g_desktop_app_info_new(id.c_str());
  if (!info && !hasSuffix(id, ".desktop")) {
    info = g_desktop_app_info_new((id + ".desktop").c_str());
  }
  return info ? G_APP_INFO(info) : nullptr;
}

// The application an identifier stands for; the caller owns the result.
GAppInfo* resolveApplication(const std::string& identifier) {
  if (identifier.empty()) return nullptr;
  if (identifier == kWordIdentifier) {
    for (const char* entry : kWordProcessorEntries) {
      if (GAppInfo* info = desktopEntry(entry)) return info;
    }
    return g_app_info_get_default_for_type(kWordDocumentType, FALSE);
  }
  if (identifier == kOutlookIdentifier) return g_app_info_get_default_for_uri_scheme("mailto");
  if (identifier.front() == '/') {
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(identifier.c_str());
    return info ? G_APP_INFO(info) : nullptr;
  }
  return desktopEntry(identifier);
}

std::string contentTypeOf(const VISPath& file) {
  GObjectPtr<GFile> gfile(g_file_new_for_path(file.c_str()));
  GObjectPtr<GFileInfo> info(g_file_query_info(gfile.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                               G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
  if (info && g_file_info_get_content_type(info.get())) {
    return g_file_info_get_content_type(info.get());
  }
  // A file that is not there (yet) is typed by its name.
  GCharPtr guessed(g_content_type_guess(file.filename().c_str(), nullptr, 0, nullptr));
  return guessed ? guessed.get() : std::string();
}

// A URI names its scheme; anything else is taken as a path.
std::string toURI(const std::string& url) {
  if (g_uri_peek_scheme(url.c_str())) return url;
  GObjectPtr<GFile> file(g_file_new_for_path(url.c_str()));
  GCharPtr uri(g_file_get_uri(file.get()));
  return uri.get();
}

}  // namespace

std::shared_ptr<VISLaunchServices> VISLaunchServices::sharedInstance() {
  static const std::shared_ptr<VISLaunchServices> instance = std::make_shared<VISGioLauncher>();
  return instance;
}

bool VISGioLauncher::getInfoForFile(const VISPath& file, std::string* application,
                                    std::string* type) {
  const std::string contentType = contentTypeOf(file);
  VISPointerHelpers::set(type, contentType);
  VISPointerHelpers::set(application, std::string());
  if (contentType.empty()) return false;
  GObjectPtr<GAppInfo> info(g_app_info_get_default_for_type(contentType.c_str(), FALSE));
  if (!info) return false;
  const char* id = g_app_info_get_id(info.get());
  VISPointerHelpers::set(application, std::string(id ? id : g_app_info_get_name(info.get())));
  return true;
}

std::optional<VISPath> VISGioLauncher::localPath(const std::string& url) {
  if (url.empty()) return std::nullopt;
  const char* scheme = g_uri_peek_scheme(url.c_str());
  if (!scheme) return VISPath(url);
  GCharPtr path(g_filename_from_uri(url.c_str(), nullptr, nullptr));
  if (!path) return std::nullopt;
  return VISPath(path.get());
}

bool VISGioLauncher::hasHandlerForScheme(const std::string& url) {
  GCharPtr scheme(g_uri_parse_scheme(url.c_str()));
  if (!scheme) return false;
  GObjectPtr<GAppInfo> info(g_app_info_get_default_for_uri_scheme(scheme.get()));
  return info != nullptr;
}

bool VISGioLauncher::desktopEntryForApplication(const std::string& identifier, std::string* path) {
  GObjectPtr<GAppInfo> info(resolveApplication(identifier));
  if (!info || !G_IS_DESKTOP_APP_INFO(info.get())) return false;
  const char* filename = g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(info.get()));
  if (!filename) return false;
  VISPointerHelpers::set(path, std::string(filename));
  return true;
}

bool VISGioLauncher::openWithDefaultApplication(const std::string& url, VISError* error) {
  GError* platformError = nullptr;
  if (g_app_info_launch_default_for_uri(toURI(url).c_str(), nullptr, &platformError)) return true;
  setPlatformError(error, platformError);
  return false;
}

bool VISGioLauncher::launchApplication(const std::string& application,
                                       const std::vector<std::string>& files, VISError* error) {
  GObjectPtr<GAppInfo> info(resolveApplication(application));
  if (!info) {
    return VISErrors::fail(error, VISErrorPlatformFailure,
                           "Unable to launch: " + application + ": application not found");
  }
  GList* list = nullptr;
  for (const auto& file : files) {
    list = g_list_append(list, g_file_new_for_commandline_arg(file.c_str()));
  }
  GError* platformError = nullptr;
  const bool launched = g_app_info_launch(info.get(), list, nullptr, &platformError);
  g_list_free_full(list, g_object_unref);
  if (!launched) setPlatformError(error, platformError);
  return launched;
}

bool VISGioLauncher::executableOfApplication(const std::string& application,
                                             std::string* executable) {
  GObjectPtr<GAppInfo> info(resolveApplication(application));
  const char* commandLine = info ? g_app_info_get_commandline(info.get()) : nullptr;
  // The Exec line quotes like a shell does; GIO's own executable keeps those quotes.
  gchar** words = nullptr;
  if (!commandLine || !g_shell_parse_argv(commandLine, nullptr, &words, nullptr)) return false;
  std::string program = words[0] ? words[0] : "";
  g_strfreev(words);
  if (program.empty()) return false;
  VISPointerHelpers::set(executable, program);
  return true;
}

bool VISGioLauncher::launchApplicationWithURIs(const std::string& application,
                                               const std::vector<std::string>& uris,
                                               VISError* error) {
  GObjectPtr<GAppInfo> info(resolveApplication(application));
  if (!info) {
    return VISErrors::fail(error, VISErrorPlatformFailure,
                           "Unable to launch: " + application + ": application not found");
  }
  GList* list = nullptr;
  for (const auto& uri : uris) list = g_list_append(list, const_cast<char*>(uri.c_str()));
  GError* platformError = nullptr;
  const bool launched = g_app_info_launch_uris(info.get(), list, nullptr, &platformError);
  g_list_free(list);
  if (!launched) setPlatformError(error, platformError);
  return launched;
}
