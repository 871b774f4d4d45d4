#include "security/VISNSSCertificateDatabase.h"

#include <fcntl.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "foundation/VISStringHelpers.h"
#include "foundation/VISSystemWrappers.h"

namespace fs = std::filesystem;

namespace {

std::vector<VISCertificateRef> certificatesInPEM(const std::string& text) {
  std::vector<VISCertificateRef> certificates;
  BIO* bio = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
  if (!bio) return certificates;
  while (X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
    certificates.push_back(std::make_shared<const VISCertificate>(certificate));
  }
  BIO_free(bio);
  return certificates;
}

// A folder only the user can enter, removed with its content.
class PrivateFolder {
 public:
  PrivateFolder() {
    std::string pattern = (fs::temp_directory_path() / "vis-nss-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~PrivateFolder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

bool writePrivateFile(const fs::path& file, const VISData& bytes) {
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const char* cursor = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t written = ::write(fd, cursor, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      ::close(fd);
      return false;
    }
    cursor += written;
    left -= static_cast<std::size_t>(written);
  }
  return ::close(fd) == 0;
}

}  // namespace

bool VISNSSCertificateDatabase::asksForPassword(const std::string& message) {
  return message.find("SEC_ERROR_BAD_PASSWORD") != std::string::npos ||
         message.find("could not authenticate to token") != std::string::npos;
}

VISNSSCertificateDatabase::VISNSSCertificateDatabase(std::shared_ptr<VISSystemWrappers> system,
                                                     VISNSSTools tools, std::string location)
    : system_(std::move(system)), tools_(std::move(tools)), location_(std::move(location)) {}

std::unique_ptr<VISNSSCertificateDatabase> VISNSSCertificateDatabase::openShared(
    std::shared_ptr<VISSystemWrappers> system, VISNSSTools tools, Result* result) {
  fs::path folder = system->homeDirectoryURL() / ".pki" / "nssdb";
  std::error_code code;
  bool created = fs::create_directories(folder, code);
  if (code) {
    if (result)
      *result = {code.value(), "Cannot create " + folder.string() + ": " + code.message()};
    return nullptr;
  }
  // A new database folder is the user's alone, as Chromium makes it.
  if (created) ::chmod(folder.c_str(), 0700);
  auto database =
      std::make_unique<VISNSSCertificateDatabase>(system, tools, "sql:" + folder.string());
  if (!fs::exists(folder / "cert9.db", code)) {
    Result made = database->run(database->tools_.certutil,
                                {"-N", "-d", database->location_, "--empty-password"});
    if (!made.succeeded()) {
      if (result) *result = made;
      return nullptr;
    }
  }
  if (result) *result = {};
  return database;
}

VISNSSCertificateDatabase::Result VISNSSCertificateDatabase::run(
    const std::string& program, const std::vector<std::string>& arguments,
    std::string* output) const {
  std::string out, err;
  Result result;
  result.status = system_->executeCommandAndWait(program, arguments, &out, &err);
  result.message = VISStringHelpers::trim(err);
  if (result.status == VISSystemWrappers::kCannotLaunchStatus &&
      !VISNSSTools::isAvailable(program)) {
    result.message = VISNSSTools::missingText(program) + " (" + result.message + ")";
  } else if (!result.succeeded() && asksForPassword(result.message)) {
    result.message =
        "the database " + location_ + " is protected by a password (" + result.message + ")";
  }
  if (output) *output = std::move(out);
  return result;
}

VISNSSCertificateDatabase::Result VISNSSCertificateDatabase::runWithFile(
    const std::string& program, std::vector<std::string> arguments, const VISData& bytes) const {
  PrivateFolder folder;
  if (folder.path().empty()) return {EIO, "Cannot create a temporary folder"};
  fs::path file = folder.path() / "input";
  // A PKCS#12 bundle with an empty password is a private key in the clear: the user's alone,
  // and gone with the folder once the tool has read it.
  if (!writePrivateFile(file, bytes)) return {EIO, "Cannot write " + file.string()};
  for (std::string& argument : arguments) {
    if (argument == "{}") argument = file.string();
  }
  return run(program, arguments);
}

std::vector<std::string> VISNSSCertificateDatabase::parseNicknames(const std::string& listing) {
  static const std::regex kEntry(R"(^(.*\S)\s+([A-Za-z]*,[A-Za-z]*,[A-Za-z]*)\s*$)");
  std::vector<std::string> names;
  std::istringstream lines(listing);
  std::string line;
  while (std::getline(lines, line)) {
    std::smatch match;
    if (!std::regex_match(line, match, kEntry)) continue;
    std::string name = match[1].str();
    if (name.rfind("Certificate Nickname", 0) == 0) continue;
    names.push_back(name);
  }
  return names;
}

std::vector<std::string> VISNSSCertificateDatabase::nicknames(Result* result) const {
  std::string output;
  Result listed = run(tools_.certutil, {"-L", "-d", location_}, &output);
  if (result) *result = listed;
  return listed.succeeded() ? parseNicknames(output) : std::vector<std::string>{};
}

std::vector<VISCertificateRef> VISNSSCertificateDatabase::certificatesNamed(
    const std::string& nickname) const {
  std::string output;
  if (!run(tools_.certutil, {"-L", "-d", location_, "-n", nickname, "-a"}, &output).succeeded()) {
    return {};
  }
  return certificatesInPEM(output);
}

std::optional<std::string> VISNSSCertificateDatabase::nicknameOf(
    const VISCertificate& certificate) const {
  for (const std::string& nickname : nicknames()) {
    for (const VISCertificateRef& stored : certificatesNamed(nickname)) {
      if (stored->hasSameSerialNumberAndIssuer(certificate)) return nickname;
    }
  }
  return std::nullopt;
}

VISNSSCertificateDatabase::Result VISNSSCertificateDatabase::add(const std::string& nickname,
                                                                 const VISData& der,
                                                                 const std::string& trust) const {
  return runWithFile(
      tools_.certutil,
      {"-A", "-d", location_, "-n", nickname, "-t", trust, "-i", "{}", "-f", kNoPassword}, der);
}

VISNSSCertificateDatabase::Result VISNSSCertificateDatabase::remove(
    const std::string& nickname) const {
  return run(tools_.certutil, {"-D", "-d", location_, "-n", nickname, "-f", kNoPassword});
}

VISNSSCertificateDatabase::Result VISNSSCertificateDatabase::setTrust(
    const std::string& nickname, const std::string& trust) const {
  return run(tools_.certutil,
             {"-M", "-d", location_, "-n", nickname, "-t", trust, "-f", kNoPassword});
}

VISNSSCertificateDatabase::Result VISNSSCertificateDatabase::importPKCS12(
    const VISData& bundle, const std::string& password) const {
  // -K "" answers the database's own (empty) password without a prompt.
  return runWithFile(tools_.pk12util, {"-i", "{}", "-d", location_, "-W", password, "-K", ""},
                     bundle);
}
