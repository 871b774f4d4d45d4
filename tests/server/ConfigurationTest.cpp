#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "foundation/VISErrors.h"
#include "foundation/VISFileIOWrapper.h"
#include "foundation/VISSystemWrapper.h"
#include "json/VISJsonSerializer.h"
#include "server/FakeOrviaServerProcess.h"
#include "server/VISAutomationManagerCommunication.h"
#include "server/VISConfigurationManager.h"
#include "server/VISHTTPOrviaServer.h"
#include "server/VISResourceManager.h"
#include "support/VISRecordingLog.h"

namespace {

using vistest::VISRecordingLog;

// Whether the log holds the line as the log file writes it (tabs, then "<identifier>|").
bool logged(const VISRecordingLog& log, const std::string& line) {
  std::vector<std::string> lines = log.indentedLines();
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The Automation Manager client with a fixed AM_ASGT answer.
class SettingsConnection : public VISAutomationManagerCommunication {
 public:
  SettingsConnection(std::optional<std::string> answer, long domain = 7)
      : VISAutomationManagerCommunication(makeIdentity(domain), nullptr),
        answer_(std::move(answer)) {}
  bool getSystemSettings(std::string* settings, VISError* error) override {
    if (!answer_) return VISErrors::fail(error, 1005, "HTTP status code: 500");
    *settings = *answer_;
    return true;
  }

 private:
  static std::shared_ptr<FakeIdentity> makeIdentity(long domain) {
    auto identity = std::make_shared<FakeIdentity>();
    identity->url = "https://orvia.example/orvia/automationmanager";
    identity->domain = domain;
    return identity;
  }
  std::optional<std::string> answer_;
};

std::string settings(const std::string& members) {
  return "{\"odaSettings\":{" + members + "}}";
}

}  // namespace

TEST(ConfigurationTest, BlockedExtensionsAfterReading) {
  struct Case {
    std::string members;
    std::vector<std::string> expected;
    std::string logLine;
  };
  const std::vector<Case> cases = {
      {R"("executablesOpeningBlocked":true,"fileExtensionsToBlock":[])",
       VISOrviaConfiguration::defaultBlockedExtensions(), ""},
      {R"("executablesOpeningBlocked":false)", {}, "Unsafe file types           = (none)"},
      {R"("executablesOpeningBlocked":true,"fileExtensionsToBlock":["EXE"," .bat","..","file10","file9"," .exe. "])",
       {".bat", ".EXE", ".exe", ".file9", ".file10"},
       "Unsafe file types           = .bat, .EXE, .exe, .file9, .file10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.members);
    auto log = std::make_shared<VISRecordingLog>();
    VISConfigurationManager manager(log);
    auto connection = std::make_shared<SettingsConnection>(settings(c.members));
    VISError error;
    ASSERT_TRUE(manager.updateConfiguration(connection, &error)) << error.description;
    std::shared_ptr<VISOrviaConfigurations> configuration;
    ASSERT_TRUE(manager.getConfiguration(connection, &configuration));
    std::vector<std::string> blocked = configuration->fileExtensionsToBlock();
    if (c.expected.size() == 42) {
      std::vector<std::string> sortedDefaults = c.expected;
      EXPECT_EQ(blocked.size(), 42u);
      std::sort(sortedDefaults.begin(), sortedDefaults.end());
      std::sort(blocked.begin(), blocked.end());
      EXPECT_EQ(blocked, sortedDefaults);
    } else {
      EXPECT_EQ(blocked, c.expected);
    }
    if (!c.logLine.empty()) {
      EXPECT_TRUE(logged(*log, "\t\t\t" + c.logLine));
    }
  }
}

TEST(ConfigurationTest, LogBlocksAsWritten) {
  auto log = std::make_shared<VISRecordingLog>();
  VISConfigurationManager manager(log);
  auto connection = std::make_shared<SettingsConnection>(settings(
      R"("executablesOpeningBlocked":true,"fileExtensionsToBlock":["exe"],"softwareUpdatePrompt":true,)"
      R"("nonGracefulTimeoutMinutes":25,"localisationDebug":true,"maxLogFileSizeKB":2048,)"
      R"("installers":[{"installerVersion":"5.1.2","majorVersion":5,"operationSystem":"WIN"},)"
      R"({"installerVersion":"5.1.3","majorVersion":5,"operationSystem":"mac"},)"
      R"({"installerVersion":"1","majorVersion":1,"operationSystem":"BeOS"}])"));
  ASSERT_TRUE(manager.updateConfiguration(connection));
  const std::vector<std::string> expected = {
      "\tApplying Orvia system settings...",
      "\tApplied Orvia system settings",
      "\tOrvia configuration",
      "\t\tSecurity",
      "\t\t\tBlock unsafe files          = True",
      "\t\t\tUnsafe file types           = .exe",
      "\t\tTimeout",
      "\t\t\tNon-graceful timeout        = 25 minute(s)",
      "\t\tSoftware Updater",
      "\t\t\tUser prompt                 = True",
      "\t\t\tWindows",
      "\t\t\t\tODA required major version  = 5",
      "\t\t\t\tODA installer version       = 5.1.2",
      "\t\t\tMac",
      "\t\t\t\tODA required major version  = 5",
      "\t\t\t\tODA installer version       = 5.1.3",
      "\t\t\tBeOS (Unknown OS)",
      "\t\t\t\tODA required major version  = 1",
      "\t\t\t\tODA installer version       = 1",
      "\tApplying Orvia system settings...",
      "\tApplied Orvia system settings",
      "\tSystem configuration",
      "\t\tLocalisation",
      "\t\t\tDebug = True",
      "\t\tLog file",
      "\t\t\tMaximum log size (KB) = 2048",
  };
  EXPECT_EQ(log->indentedLines(), expected);
  std::shared_ptr<VISOrviaConfigurations> configuration;
  ASSERT_TRUE(manager.getConfiguration(connection, &configuration));
  ASSERT_NE(configuration->installerForMac(), nullptr);
  EXPECT_EQ(configuration->installerForMac()->installerVersion(), "5.1.3");
  EXPECT_TRUE(manager.globalConfiguration()->localisationDebug());
}

TEST(ConfigurationTest, MaximumLogSize) {
  for (auto [member, text] :
       std::vector<std::pair<std::string, std::string>>{{"", "Default (300)"},
                                                        {R"("maxLogFileSizeKB":-1)", "Unlimited"},
                                                        {R"("maxLogFileSizeKB":0)", "Unlimited"},
                                                        {R"("maxLogFileSizeKB":2048)", "2048"}}) {
    auto log = std::make_shared<VISRecordingLog>();
    VISConfigurationManager manager(log);
    ASSERT_TRUE(
        manager.updateConfiguration(std::make_shared<SettingsConnection>(settings(member))));
    EXPECT_EQ(log->indentedLines().back(), "\t\t\tMaximum log size (KB) = " + text);
  }
}

TEST(ConfigurationTest, FailuresAndSharing) {
  auto log = std::make_shared<VISRecordingLog>();
  VISConfigurationManager manager(log);
  struct Case {
    std::optional<std::string> answer;
    std::string domain;
    long code;
  };
  for (const Case& c : {Case{std::nullopt, VISError::kAgentDomain, 1005},
                        Case{"not json", VISJsonSerializer::kJSONErrorDomain, -1},
                        Case{R"({"other":{}})", VISError::kAgentDomain, 1006}}) {
    SCOPED_TRACE(c.answer.value_or("(no answer)"));
    VISError error;
    EXPECT_FALSE(
        manager.updateConfiguration(std::make_shared<SettingsConnection>(c.answer), &error));
    EXPECT_EQ(error.domain, c.domain);
    if (c.code >= 0) {
      EXPECT_EQ(error.code, c.code);
    }
  }
  VISError error;
  EXPECT_FALSE(manager.getConfiguration(nullptr, nullptr, &error));
  EXPECT_EQ(error.description, "Connection must have a value");

  std::shared_ptr<VISOrviaConfigurations> first, second, other;
  EXPECT_TRUE(manager.getConfiguration(std::make_shared<SettingsConnection>("", 7), &first));
  EXPECT_TRUE(manager.getConfiguration(std::make_shared<SettingsConnection>("", 7), &second));
  EXPECT_TRUE(manager.getConfiguration(std::make_shared<SettingsConnection>("", 8), &other));
  EXPECT_EQ(first, second);
  EXPECT_NE(first, other);
  EXPECT_EQ(first->nonGracefulTimeoutMinutes(), 10);
}

TEST(ResourceManagerTest, DownloadLogsChecksumAndFirstCharacters) {
  TemporaryFolder root;
  TemporaryFolder target;
  writeFile(root.path() / "resources" / "certs" / "ca.cer", "-----BEGIN CERTIFICATE-----\n");
  writeFile(root.path() / "resources" / "certs" / "localhost.pfx",
            std::string("\x30\x82\x0a\xff\x00\x01\x02\x03\x04\x05\x06\x07", 12));
  writeFile(root.path() / "resources" / "certs" / "short.txt", "abc");
  writeFile(root.path() / "resources" / "certs" / "umlauts.txt", "ÄÖÜäöüßéèêxyz");
  // An overlong form of "/" is no UTF-8 text, however much it looks like one.
  writeFile(root.path() / "resources" / "certs" / "overlong.bin",
            "\xC0\xAF"
            "ab");
  FakeOrviaServerProcess server(root.path());
  auto identity = std::make_shared<FakeIdentity>();
  identity->url = server.servletURL();
  auto connection = std::make_shared<VISAutomationManagerCommunication>(
      identity, std::make_shared<VISHTTPOrviaServer>());
  auto log = std::make_shared<VISRecordingLog>();
  auto system = std::make_shared<VISSystemWrapper>();
  VISResourceManager manager(std::make_shared<VISFileIOWrapper>(), log, "Cryptography Manager",
                             system);
  struct Case {
    std::string resource;
    bool ok;
    std::string detail;
  };
  const std::vector<Case> cases = {
      {"certs/ca.cer", true, ", first ten characters: -----BEGIN"},
      {"certs/localhost.pfx", true, ", first ten bytes: 30 82 0a ff 00 01 02 03 04 05"},
      {"certs/short.txt", true, ", first ten characters: abc"},
      {"certs/umlauts.txt", true, ", first ten characters: ÄÖÜäöüßéèê"},
      {"certs/overlong.bin", true, ", first ten bytes: c0 af 61 62"},
      {"certs/missing.cer", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.resource);
    log->clear();
    VISPath file;
    EXPECT_EQ(manager.downloadResource(c.resource, connection, target.path(), &file), c.ok);
    std::vector<std::string> lines = log->indentedLines();
    ASSERT_GE(lines.size(), c.ok ? 3u : 2u);
    EXPECT_EQ(lines[0], "\tCryptography Manager|Downloading '/" + c.resource + "'");
    if (c.ok) {
      std::string data = readFile(file);
      EXPECT_EQ(lines[1], "\t\tCryptography Manager|Downloaded to " + file.string());
      EXPECT_EQ(lines[2],
                "\t\tCryptography Manager|MD5 checksum: " + system->md5String(data) + c.detail);
    } else {
      EXPECT_EQ(lines[1], "\t\tCryptography Manager|The resource '/" + c.resource +
                              "' was not downloaded from the server: HTTP 404 - Not Found");
      EXPECT_FALSE(std::filesystem::exists(target.path() / "missing.cer"));
    }
  }
}

TEST(ConfigurationTest, LaterLoginUpdatesTheSameObjectFromItsDefaults) {
  auto log = std::make_shared<VISRecordingLog>();
  VISConfigurationManager manager(log);
  ASSERT_TRUE(manager.updateConfiguration(std::make_shared<SettingsConnection>(settings(
      R"("executablesOpeningBlocked":true,"fileExtensionsToBlock":["exe"],"softwareUpdatePrompt":true,)"
      R"("nonGracefulTimeoutMinutes":25,"maxLogFileSizeKB":2048,"localisationDebug":true,)"
      R"("installers":[{"installerVersion":"5.1.3","majorVersion":5,"operationSystem":"MAC"}])"))));
  std::shared_ptr<VISOrviaConfigurations> held;
  ASSERT_TRUE(manager.getConfiguration(std::make_shared<SettingsConnection>(""), &held));
  ASSERT_TRUE(held->executablesOpeningBlocked());

  // The next login of the same connection sends nothing: every value is back at its default in
  // the object that components already hold.
  ASSERT_TRUE(manager.updateConfiguration(std::make_shared<SettingsConnection>(settings(""))));
  std::shared_ptr<VISOrviaConfigurations> now;
  ASSERT_TRUE(manager.getConfiguration(std::make_shared<SettingsConnection>(""), &now));
  EXPECT_EQ(now, held);
  EXPECT_FALSE(held->executablesOpeningBlocked());
  EXPECT_TRUE(held->fileExtensionsToBlock().empty());
  EXPECT_FALSE(held->softwareUpdatePrompt());
  EXPECT_EQ(held->nonGracefulTimeoutMinutes(), 10);
  EXPECT_TRUE(held->installers().empty());
  EXPECT_EQ(held->installerForMac(), nullptr);
  EXPECT_FALSE(manager.globalConfiguration()->localisationDebug());
  EXPECT_EQ(manager.globalConfiguration()->maxLogFileSizeKB(), std::nullopt);
}
