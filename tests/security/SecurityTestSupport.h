#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/VISLocalizationManagers.h"
#include "foundation/VISNotificationManagers.h"
#include "foundation/VISOrviaLocalization.h"
#include "foundation/VISProcessLauncher.h"
#include "foundation/VISSystemWrapper.h"
#include "support/VISFakeApplication.h"
#include "support/VISFakeIdentifier.h"
#include "support/VISRecordingLog.h"
#include "support/VISRecordingNotifier.h"
#include "support/VISScopedEnvironment.h"
#include "support/VISTemporaryFolder.h"
#include "support/VISTestFiles.h"

namespace vistest {

namespace fs = std::filesystem;

// Runs a tool to its end; throws with its error text when it fails.
inline std::string run(const std::string& program, const std::vector<std::string>& arguments) {
  VISProcessLauncher::Result result = VISProcessLauncher::run(program, arguments);
  if (!result.started || result.status != 0) {
    std::string command = program;
    for (const auto& argument : arguments) command += " " + argument;
    throw std::runtime_error(command + " failed: " + result.failureReason + result.standardError);
  }
  return result.standardOutput;
}

using vistest::readFile;
using vistest::writeFile;

// An authority and a localhost certificate it signed, made with openssl for one test run.
struct TestCertificates {
  fs::path folder;
  fs::path caKey, caPEM, caDER;  // caDER is what a server offers as "ca.cer"
  fs::path localhostKey, localhostPEM;
  fs::path localhostPFX;  // empty password
  fs::path passwordPFX;   // password "secret"
  fs::path otherCADER;    // an authority that signed nothing here
  fs::path noCommonNameDER;

  std::string caThumbprint() const {
    std::string line =
        run("openssl", {"x509", "-in", caPEM.string(), "-noout", "-fingerprint", "-sha1"});
    std::string value = line.substr(line.find('=') + 1);
    value.erase(std::remove(value.begin(), value.end(), ':'), value.end());
    value.erase(std::remove(value.begin(), value.end(), '\n'), value.end());
    return value;
  }
};

inline void makeAuthority(const fs::path& key, const fs::path& pem, const std::string& subject) {
  run("openssl",
      {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout",
       key.string(), "-out", pem.string(), "-days", "2", "-subj", subject, "-addext",
       "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
}

inline void toDER(const fs::path& pem, const fs::path& der) {
  run("openssl", {"x509", "-in", pem.string(), "-outform", "DER", "-out", der.string()});
}

// A server certificate for `names` (subjectAltName text) signed by the authority.
inline void makeServerCertificate(const TestCertificates& c, const std::string& commonName,
                                  const std::string& names, const fs::path& key,
                                  const fs::path& pem) {
  fs::path request = c.folder / (pem.stem().string() + ".csr");
  fs::path extensions = c.folder / (pem.stem().string() + ".ext");
  run("openssl", {"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                  "-keyout", key.string(), "-out", request.string(), "-subj", "/CN=" + commonName});
  writeFile(extensions, "subjectAltName=" + names +
                            "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n"
                            "keyUsage=digitalSignature\n");
  run("openssl",
      {"x509", "-req", "-in", request.string(), "-CA", c.caPEM.string(), "-CAkey", c.caKey.string(),
       "-CAcreateserial", "-out", pem.string(), "-days", "2", "-extfile", extensions.string()});
}

inline TestCertificates makeTestCertificates(const fs::path& folder,
                                             const std::string& caName = "Test Orvia CA") {
  TestCertificates c;
  c.folder = folder;
  fs::create_directories(folder);
  c.caKey = folder / "ca.key";
  c.caPEM = folder / "ca.pem";
  c.caDER = folder / "ca.cer";
  makeAuthority(c.caKey, c.caPEM, "/CN=" + caName);
  toDER(c.caPEM, c.caDER);
  c.localhostKey = folder / "localhost.key";
  c.localhostPEM = folder / "localhost.pem";
  makeServerCertificate(c, "localhost", "DNS:localhost", c.localhostKey, c.localhostPEM);
  c.localhostPFX = folder / "localhost.pfx";
  run("openssl", {"pkcs12", "-export", "-inkey", c.localhostKey.string(), "-in",
                  c.localhostPEM.string(), "-out", c.localhostPFX.string(), "-passout", "pass:"});
  c.passwordPFX = folder / "password.pfx";
  run("openssl",
      {"pkcs12", "-export", "-inkey", c.localhostKey.string(), "-in", c.localhostPEM.string(),
       "-out", c.passwordPFX.string(), "-passout", "pass:secret"});
  fs::path otherKey = folder / "other.key", otherPEM = folder / "other.pem";
  makeAuthority(otherKey, otherPEM, "/CN=Another CA");
  c.otherCADER = folder / "other.cer";
  toDER(otherPEM, c.otherCADER);
  fs::path plainKey = folder / "plain.key", plainPEM = folder / "plain.pem";
  makeAuthority(plainKey, plainPEM, "/O=Nameless Organisation");
  c.noCommonNameDER = folder / "plain.cer";
  toDER(plainPEM, c.noCommonNameDER);
  return c;
}

// The nicknames and trust flags of an NSS database, one "nickname|trust" a line.
inline std::vector<std::string> storeEntries(const std::string& database) {
  std::vector<std::string> entries;
  std::string listing = run("certutil", {"-L", "-d", database});
  std::istringstream lines(listing);
  std::string line;
  while (std::getline(lines, line)) {
    size_t end = line.find_last_not_of(" ");
    if (end == std::string::npos) continue;
    line = line.substr(0, end + 1);
    size_t split = line.find_last_of(' ');
    if (split == std::string::npos) continue;
    std::string trust = line.substr(split + 1);
    if (trust.find(',') == std::string::npos || line.rfind("Certificate Nickname", 0) == 0) {
      continue;
    }
    std::string nickname = line.substr(0, line.find_last_not_of(' ', split) + 1);
    if (nickname.empty()) continue;  // the second header line
    entries.push_back(nickname + "|" + trust);
  }
  return entries;
}

inline void createDatabase(const std::string& database) {
  std::string folder = database.substr(database.find(':') + 1);
  fs::create_directories(folder);
  run("certutil", {"-N", "-d", database, "--empty-password"});
}

// The application facts of a login that downloads the server's certificates into DOWNLOADS, from
// the folder the server offers them in.
class DownloadingApplication : public VISFakeApplication {
 public:
  explicit DownloadingApplication(fs::path downloads) : downloads_(std::move(downloads)) {
    installersPath = "Resources/ODAInstallers";
  }
  std::optional<VISPath> downloadsPath() const override { return downloads_; }

 private:
  fs::path downloads_;
};

using RecordingNotifier = VISRecordingNotifier;
using Shown = VISRecordingNotifier::Shown;

// Every identity gets one phrase set: the English default phrases unless another is given.
class DefaultLocalizer : public VISLocalizationManagers {
 public:
  explicit DefaultLocalizer(std::shared_ptr<VISOrviaLocalization> phrases = nullptr)
      : localization_(phrases ? std::move(phrases)
                              : std::make_shared<VISOrviaLocalization>(nullptr, nullptr)) {}
  std::shared_ptr<VISOrviaLocalization> getLocalization(
      const std::shared_ptr<VISWebServiceIdentifier>&) override {
    return localization_;
  }
  std::shared_ptr<VISOrviaLocalization> localizationFor(const VISWebServiceIdentifier*) override {
    return localization_;
  }
  bool updateTokens(std::shared_ptr<VISOrviaCommunications>, VISError* = nullptr) override {
    return true;
  }
  void localizeMainUserInterface() override {}
  std::shared_ptr<VISOrviaLocalization> lastLocalization() const override { return localization_; }
  void setLastLocalization(std::shared_ptr<VISOrviaLocalization>) override {}
  ObserverId addLocalizeObserver(LocalizeObserver) override { return 0; }
  void removeLocalizeObserver(ObserverId) override {}

 private:
  std::shared_ptr<VISOrviaLocalization> localization_;
};

class BrowserIdentifier : public vistest::VISFakeIdentifier {
 public:
  explicit BrowserIdentifier(std::string browser)
      : VISFakeIdentifier("https://orvia.test/orvia/automationmanager", 3, 7),
        browser_(std::move(browser)) {}
  std::string browserName() const override { return browser_; }

 private:
  std::string browser_;
};

// A fresh HOME for one test: the shared NSS database and the Firefox profiles live below it.
class TemporaryHome {
 public:
  TemporaryHome() : folder_("vis-security-home"), home_("HOME", folder_.path().string()) {}
  const fs::path& path() const { return folder_.path(); }
  std::string sharedDatabase() const { return "sql:" + (path() / ".pki/nssdb").string(); }

 private:
  vistest::VISTemporaryFolder folder_;
  vistest::VISScopedEnvironment home_;
};

}  // namespace vistest
