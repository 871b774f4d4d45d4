#include "email/ASOCOutlook.h"

#include "foundation/VISApplicationWrappers.h"
#include "foundation/VISErrors.h"
#include "foundation/VISFileIOWrappers.h"
#include "foundation/VISLaunchServices.h"
#include "foundation/VISLogging.h"
#include "foundation/VISStringHelpers.h"
#include "foundation/VISSystemWrappers.h"

namespace {

// Every byte but the unreserved characters of RFC 3986 and those in `keep` as %XX.
std::string percentEncode(const std::string& text, const std::string& keep = "") {
  std::string encoded;
  for (unsigned char c : text) {
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved || (c != 0 && keep.find(static_cast<char>(c)) != std::string::npos)) {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      encoded += VISStringHelpers::hexDigit(c >> 4);
      encoded += VISStringHelpers::hexDigit(c);
    }
  }
  return encoded;
}

// Line breaks of any kind as CR LF, the form RFC 6068 gives a body's line breaks.
std::string withCRLF(const std::string& text) {
  std::string lines = VISStringHelpers::replaceAll(text, "\r\n", "\n");
  lines = VISStringHelpers::replaceAll(lines, "\r", "\n");
  return VISStringHelpers::replaceAll(lines, "\n", "\r\n");
}

std::string joinEncoded(const std::vector<std::string>& addresses) {
  std::string joined;
  for (const auto& address : addresses) {
    if (!joined.empty()) joined += ",";
    joined += percentEncode(address, "@");
  }
  return joined;
}

std::string fileURI(const VISPath& path) {
  return "file://" + percentEncode(path.string(), "/");
}

// A quoted Thunderbird value: no "'" can end it early.
std::string quoted(const std::string& value) {
  return "'" + VISStringHelpers::replaceAll(value, "'", "\xE2\x80\x99") + "'";
}

std::string joinPlain(const std::vector<std::string>& items) {
  std::string joined;
  for (const auto& item : items) joined += (joined.empty() ? "" : ",") + item;
  return joined;
}

}  // namespace

ASOCOutlook::ASOCOutlook(std::shared_ptr<VISSystemWrappers> system,
                         std::shared_ptr<VISFileIOWrappers> fileIO,
                         std::shared_ptr<VISApplicationWrappers> application,
                         std::shared_ptr<VISLogging> log)
    : system_(std::move(system)),
      fileIO_(std::move(fileIO)),
      application_(std::move(application)),
      log_(std::move(log)) {}

std::string ASOCOutlook::mailtoURI(const std::string& subject, const std::string& body,
                                   const std::vector<std::string>& recipients,
                                   const std::vector<std::string>& ccs,
                                   const std::vector<std::string>& bccs,
                                   const std::vector<VISPath>& attachments) {
  std::vector<std::pair<std::string, std::string>> fields;
  if (!ccs.empty()) fields.emplace_back("cc", joinEncoded(ccs));
  if (!bccs.empty()) fields.emplace_back("bcc", joinEncoded(bccs));
  if (!subject.empty()) fields.emplace_back("subject", percentEncode(subject));
  if (!body.empty()) fields.emplace_back("body", percentEncode(withCRLF(body)));
  for (const auto& file : attachments)
    fields.emplace_back("attach", percentEncode(file.string(), "/"));
  std::string uri = "mailto:" + joinEncoded(recipients);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    uri += (i == 0 ? "?" : "&") + fields[i].first + "=" + fields[i].second;
  }
  return uri;
}

std::string ASOCOutlook::thunderbirdComposeFields(const std::string& subject,
                                                  const std::string& body,
                                                  const std::vector<std::string>& recipients,
                                                  const std::vector<std::string>& ccs,
                                                  const std::vector<std::string>& bccs,
                                                  const std::vector<VISPath>& attachments) {
  std::vector<std::string> files;
  for (const auto& file : attachments) files.push_back(fileURI(file));
  const std::pair<const char*, std::string> fields[] = {
      {"to", joinPlain(recipients)}, {"cc", joinPlain(ccs)}, {"bcc", joinPlain(bccs)},
      {"subject", subject},          {"body", body},         {"attachment", joinPlain(files)},
  };
  std::string text;
  for (const auto& [name, value] : fields) {
    if (value.empty()) continue;
    if (!text.empty()) text += ",";
    text += std::string(name) + "=" + quoted(value);
  }
  return text;
}

bool ASOCOutlook::isThunderbird(const std::string& executable) {
  std::string name = VISPath(executable).filename().string();
  return name == "thunderbird" || name.rfind("thunderbird-", 0) == 0;
}

bool ASOCOutlook::createEmailWithSubject(const std::string& subject, const std::string& body,
                                         const std::vector<std::string>& recipients,
                                         const std::vector<std::string>& ccs,
                                         const std::vector<std::string>& bccs,
                                         const std::vector<VISPath>& attachments,
                                         const std::string& silentMode, VISError* error) {
  std::string client;
  VISError clientError;
  if (!system_ || !system_->getURLForApplication(kMailClientIdentifier, &client, &clientError)) {
    return VISErrors::fail(error, 1011, "No mail client handles mailto: addresses on this desktop");
  }
  if (!silentMode.empty()) {
    log("Silent mode '" + silentMode +
            "' asked for: the desktop's mail client has no silent send, the message is opened "
            "for the user",
        2);
  }
  std::vector<VISPath> copies;
  if (!copyAttachments(attachments, &copies, error)) return false;
  std::string executable;
  VISLaunchServices::sharedInstance()->executableOfApplication(client, &executable);
  VISError launchError;
  bool launched;
  if (isThunderbird(executable)) {
    log("Starting the mail client: " + executable + " -compose", 2);
    launched = system_->executeCommand(
        executable,
        {"-compose", thunderbirdComposeFields(subject, body, recipients, ccs, bccs, copies)},
        &launchError);
  } else {
    log("Opening a mailto: address with the mail client: " + client, 2);
    launched = VISLaunchServices::sharedInstance()->launchApplicationWithURIs(
        client, {mailtoURI(subject, body, recipients, ccs, bccs, copies)}, &launchError);
  }
  if (!launched) {
    return VISErrors::fail(error, 1011,
                           "The mail client could not be started: " + launchError.description);
  }
  return true;
}

bool ASOCOutlook::copyAttachments(const std::vector<VISPath>& attachments,
                                  std::vector<VISPath>* copies, VISError* error) {
  if (attachments.empty()) return true;
  auto downloads = application_ ? application_->downloadsPath() : std::nullopt;
  if (!downloads || !fileIO_) {
    return VISErrors::fail(error, 1011, "The downloads folder is not available");
  }
  // One folder per message and per attachment: two attachments may carry the same name.
  const VISPath folder = *downloads / ("Mail " + system_->UUID());
  for (std::size_t i = 0; i < attachments.size(); ++i) {
    const VISPath target = folder / std::to_string(i + 1) / attachments[i].filename();
    VISError copyError;
    if (!fileIO_->createDirectoryAtPath(target.parent_path(), &copyError) ||
        !fileIO_->copyItem(attachments[i], target, &copyError)) {
      return VISErrors::fail(
          error, 1011,
          "The attachment " + attachments[i].string() +
              " could not be handed to the mail client: " + copyError.description);
    }
    copies->push_back(target);
  }
  return true;
}

void ASOCOutlook::log(const std::string& message, long indentation) const {
  if (log_) log_->writeLogEntry(message, indentation);
}
