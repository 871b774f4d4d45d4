/*
 * Opens a new message in the desktop's default mail client. createEmailWithSubject drives the
 * rest: it finds the client, clears out expired message folders, plans where the files will lie,
 * builds the one argument that carries the message and checks its length, and only then writes the
 * files and starts the client. The argument names the planned copies, so planMessage has to come
 * before it is built and writeMessage before the client starts. The Message struct carries the
 * plan between these steps.
 */
#include "email/ASOCOutlook.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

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
  // Works byte by byte, so a character of several UTF-8 bytes becomes several escapes: "é" (C3 A9)
  // gives "%C3%A9". The unsigned type keeps the value in 0 to 255 for the shift below.
  std::string encoded;
  for (unsigned char c : text) {
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.' || c == '_' || c == '~';
    // A NUL byte is escaped even if `keep` should hold one.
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
  // CR LF pairs are folded first; if lone CRs were replaced before them, each pair would count as
  // two breaks. "a\r\nb\rc" becomes "a\nb\nc" and then "a\r\nb\r\nc".
  std::string lines = VISStringHelpers::replaceAll(text, "\r\n", "\n");
  lines = VISStringHelpers::replaceAll(lines, "\r", "\n");
  return VISStringHelpers::replaceAll(lines, "\n", "\r\n");
}

// A comma inside an address is encoded as %2C, so the bare commas in the result are separators
// only.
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

// Thunderbird's value quoting. Text may be changed so that no "'" ends it early; an address or
// a path must arrive as it is.
std::string quotedText(const std::string& value) {
  return "'" + VISStringHelpers::replaceAll(value, "'", "\xE2\x80\x99") + "'";
}

bool quotedExactly(const std::string& name, const std::string& value, std::string* quoted,
                   VISError* error) {
  if (value.find('\'') == std::string::npos) {
    *quoted = "'" + value + "'";
  } else if (value.find('"') == std::string::npos) {
    *quoted = "\"" + value + "\"";
  } else {
    return VISErrors::fail(error, VISErrorPlatformFailure,
                           "The " + name +
                               " field holds both kinds of quotes and cannot be "
                               "handed to the mail client: " +
                               value);
  }
  return true;
}

std::string joinPlain(const std::vector<std::string>& items) {
  std::string joined;
  for (const auto& item : items) joined += (joined.empty() ? "" : ",") + item;
  return joined;
}

// getenv returns null for an unset variable, from which no string may be built; unset and empty
// read the same here.
std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

}  // namespace

// The wrappers may be null. Without a system no mail client is found, without file access or
// application names only a message that needs files fails, and without a log nothing is logged.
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
  // The fields are collected first because the separator depends on which of them are present, not
  // on their names.
  std::vector<std::pair<std::string, std::string>> fields;
  if (!ccs.empty()) fields.emplace_back("cc", joinEncoded(ccs));
  if (!bccs.empty()) fields.emplace_back("bcc", joinEncoded(bccs));
  if (!subject.empty()) fields.emplace_back("subject", percentEncode(subject));
  if (!body.empty()) fields.emplace_back("body", percentEncode(withCRLF(body)));
  // An attachment goes in as an encoded plain path, not as a file URI.
  for (const auto& file : attachments)
    fields.emplace_back("attach", percentEncode(file.string(), "/"));
  std::string uri = "mailto:" + joinEncoded(recipients);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    uri += (i == 0 ? "?" : "&") + fields[i].first + "=" + fields[i].second;
  }
  return uri;
}

// `fields` is written only at the end, so a failed call leaves the caller's text as it was.
bool ASOCOutlook::thunderbirdComposeFields(const std::string& subject,
                                           const std::vector<std::string>& recipients,
                                           const std::vector<std::string>& ccs,
                                           const std::vector<std::string>& bccs,
                                           const std::optional<VISPath>& messageFile,
                                           const std::vector<VISPath>& attachments,
                                           std::string* fields, VISError* error) {
  std::vector<std::string> files;
  for (const auto& file : attachments) files.push_back(fileURI(file));
  // Each address list is joined before it is quoted, so one kind of quote has to suit the whole
  // list: an apostrophe in one address and a double quote in another of the same list make the
  // call fail.
  const std::pair<const char*, std::string> exact[] = {
      {"to", joinPlain(recipients)},
      {"cc", joinPlain(ccs)},
      {"bcc", joinPlain(bccs)},
  };
  std::string text;
  auto add = [&text](const std::string& name, const std::string& quoted) {
    if (!text.empty()) text += ",";
    text += name + "=" + quoted;
  };
  for (const auto& [name, value] : exact) {
    if (value.empty()) continue;
    std::string quoted;
    if (!quotedExactly(name, value, &quoted, error)) return false;
    add(name, quoted);
  }
  if (!subject.empty()) add("subject", quotedText(subject));
  if (messageFile) {
    std::string quoted;
    if (!quotedExactly("message", messageFile->string(), &quoted, error)) return false;
    add("message", quoted);
  }
  // File URIs are percent-encoded: no quote is left in them.
  if (!files.empty()) add("attachment", "'" + joinPlain(files) + "'");
  *fields = text;
  return true;
}

bool ASOCOutlook::fitsOneArgument(const std::string& what, const std::string& argument,
                                  VISError* error) {
  // The limit counts the closing NUL, which size() does not, hence the strict comparison: 131071
  // bytes pass, 131072 fail.
  if (argument.size() < kArgumentLimit) return true;
  return VISErrors::fail(error, VISErrorPlatformFailure,
                         "The message is too long for the mail client: " + what + " takes " +
                             std::to_string(argument.size()) +
                             " bytes, and one program argument "
                             "holds at most " +
                             std::to_string(kArgumentLimit - 1));
}

// Only the last path component counts, and a suffix needs the hyphen: "/usr/bin/thunderbird-esr"
// matches, "thunderbird.sh" does not.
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
  // This check also covers the later uses of system_, in planMessage as well.
  if (!system_ || !system_->getURLForApplication(kMailClientIdentifier, &client, &clientError)) {
    return VISErrors::fail(error, VISErrorPlatformFailure,
                           "No mail client handles mailto: addresses on this desktop");
  }
  if (!silentMode.empty()) {
    log("Silent mode '" + silentMode +
            "' asked for: the desktop's mail client has no silent send, the message is opened "
            "for the user",
        2);
  }
  // A folder that cannot be removed is only logged and does not stop the new message.
  removeOldMessageFolders();
  std::string executable;
  // The result is not looked at: if the executable stays empty, isThunderbird is false and the
  // message takes the mailto: way.
  VISLaunchServices::sharedInstance()->executableOfApplication(client, &executable);
  const bool thunderbird = isThunderbird(executable);
  // Every check comes before anything is written or started.
  Message message;
  // Only Thunderbird gets the body as a file; for other clients it travels inside the URI and
  // counts towards the argument's length.
  if (!planMessage(attachments, thunderbird && !body.empty(), &message, error)) return false;
  std::string argument;
  if (thunderbird) {
    // The copies named here do not exist yet; their paths are fixed by the plan, which lets the
    // length be checked before anything is written.
    if (!thunderbirdComposeFields(subject, recipients, ccs, bccs, message.messageFile,
                                  copiesOf(message), &argument, error) ||
        !fitsOneArgument("its -compose argument", argument, error)) {
      return false;
    }
  } else {
    argument = mailtoURI(subject, body, recipients, ccs, bccs, copiesOf(message));
    if (!fitsOneArgument("its mailto: address", argument, error)) return false;
  }
  // The files must be in place before the start, since the client may open them at once.
  if (!writeMessage(message, body, error)) return false;
  VISError launchError;
  bool launched;
  if (thunderbird) {
    log("Starting the mail client: " + executable + " -compose", 2);
    launched = system_->executeCommand(executable, {"-compose", argument}, &launchError);
  } else {
    log("Opening a mailto: address with the mail client: " + client, 2);
    launched = VISLaunchServices::sharedInstance()->launchApplicationWithURIs(client, {argument},
                                                                              &launchError);
  }
  // The files written for a failed start stay where they are until a later call finds their folder
  // expired.
  if (!launched) {
    return VISErrors::fail(error, VISErrorPlatformFailure,
                           "The mail client could not be started: " + launchError.description);
  }
  return true;
}

std::optional<VISPath> ASOCOutlook::mailFolder() const {
  if (!application_) return std::nullopt;
  VISPath cache;
  const std::string xdg = environment("XDG_CACHE_HOME");
  // The XDG rules ignore a relative XDG_CACHE_HOME.
  if (!xdg.empty() && xdg.front() == '/') {
    cache = xdg;
  } else {
    const std::string home = environment("HOME");
    // Without an absolute XDG_CACHE_HOME and without HOME there is no base path, and a message
    // that needs files is refused by planMessage.
    if (home.empty()) return std::nullopt;
    cache = VISPath(home) / ".cache";
  }
  return cache / application_->companyName() / application_->applicationName() / "Mail";
}

void ASOCOutlook::removeOldMessageFolders(std::chrono::system_clock::time_point now) const {
  namespace fs = std::filesystem;
  const std::optional<VISPath> root = mailFolder();
  if (!root) return;
  std::error_code code;
  // A folder that does not exist yet sets the error code in the constructor, so the loop does not
  // run; an error while stepping on ends it.
  for (fs::directory_iterator it(*root, code), end; !code && it != end; it.increment(code)) {
    std::error_code timeCode;
    const auto changed = fs::last_write_time(it->path(), timeCode);
    // An entry whose time cannot be read is kept.
    if (timeCode) continue;
    // The file clock may count from another epoch than the system clock, so the time is converted
    // before it is subtracted.
    const auto changedAt = std::chrono::file_clock::to_sys(changed);
    // A folder changed six days and 23 hours ago is kept; one changed exactly seven days ago is
    // removed.
    if (now - changedAt < kMessageFolderLifetime) continue;
    std::error_code removeCode;
    // The separate error code matters: an error stored in `code` would end the loop and leave the
    // remaining folders unchecked.
    fs::remove_all(it->path(), removeCode);
    if (removeCode) {
      log("Cannot remove the old mail folder " + it->path().string() + ": " + removeCode.message(),
          2);
    }
  }
}

bool ASOCOutlook::planMessage(const std::vector<VISPath>& attachments, bool withMessageFile,
                              Message* message, VISError* error) {
  // The message keeps its empty folder, which tells writeMessage that there is nothing to write.
  if (attachments.empty() && !withMessageFile) return true;
  const std::optional<VISPath> root = mailFolder();
  if (!root || !fileIO_) {
    return VISErrors::fail(error, VISErrorPlatformFailure,
                           "There is no folder for the mail client's files");
  }
  // One folder per message and per attachment: two attachments may carry the same name.
  message->folder = *root / system_->UUID();
  // Two files named report.pdf become 1/report.pdf and 2/report.pdf, so each keeps its own name.
  for (std::size_t i = 0; i < attachments.size(); ++i) {
    message->copies.emplace_back(
        attachments[i], message->folder / std::to_string(i + 1) / attachments[i].filename());
  }
  // The message file lies beside the numbered folders, so an attachment that is itself called
  // message.txt cannot collide with it.
  if (withMessageFile) message->messageFile = message->folder / kMessageFileName;
  return true;
}

bool ASOCOutlook::writeMessage(const Message& message, const std::string& body, VISError* error) {
  // An empty folder means that the plan holds neither copies nor a message file.
  if (message.folder.empty()) return true;
  VISError failure;
  // The copies are the user's documents: the folders are the user's alone.
  if (!fileIO_->createDirectoryAtPath(message.folder, &failure) ||
      ::chmod(message.folder.parent_path().c_str(), 0700) != 0 ||
      ::chmod(message.folder.c_str(), 0700) != 0) {
    // chmod fills in no VISError, so when the directory was made but its mode could not be set,
    // the fixed text stands in for the description.
    return VISErrors::fail(
        error, VISErrorPlatformFailure,
        "The folder " + message.folder.string() +
            " for the mail client's files could not be made: " +
            (failure.description.empty() ? "access denied" : failure.description));
  }
  // The numbered folder has to exist before its copy is made. A failure stops here and leaves the
  // earlier copies in the message folder.
  for (const auto& [attachment, copy] : message.copies) {
    if (!fileIO_->createDirectoryAtPath(copy.parent_path(), &failure) ||
        !fileIO_->copyItem(attachment, copy, &failure)) {
      return VISErrors::fail(error, VISErrorPlatformFailure,
                             "The attachment " + attachment.string() +
                                 " could not be handed to the mail client: " + failure.description);
    }
  }
  // The body is written as it was given; the change to CR LF belongs to mailtoURI alone.
  if (message.messageFile && !fileIO_->write(body, *message.messageFile, &failure)) {
    return VISErrors::fail(
        error, VISErrorPlatformFailure,
        "The message text could not be handed to the mail client: " + failure.description);
  }
  return true;
}

// Keeps the order of the attachments and returns the copies' paths, so the client is not pointed
// at the user's originals.
std::vector<VISPath> ASOCOutlook::copiesOf(const Message& message) const {
  std::vector<VISPath> copies;
  for (const auto& entry : message.copies) copies.push_back(entry.second);
  return copies;
}

void ASOCOutlook::log(const std::string& message, long indentation) const {
  if (log_) log_->writeLogEntry(message, indentation);
}
