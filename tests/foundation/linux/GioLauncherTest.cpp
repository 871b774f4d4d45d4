#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "foundation/SystemWrapperChildCase.h"
#include "foundation/VISSystemWrapper.h"
#include "support/VISTestFiles.h"

namespace {

namespace fs = std::filesystem;

// The desktop every GIO case runs in: only the entries made here are installed, and
// mimeapps.list makes the recorder the default for text/plain, https and mailto. Each program
// appends its arguments, one per line, to its own record file.
struct TestDesktop {
  fs::path root;
  fs::path data() const { return root / "data"; }
  fs::path config() const { return root / "config"; }
  fs::path applications() const { return data() / "applications"; }
  fs::path record(const std::string& program) const { return root / (program + ".record"); }

  static TestDesktop fromEnvironment() { return TestDesktop{std::getenv("VIS_TEST_DESKTOP")}; }

  void create() const {
    fs::create_directories(applications());
    fs::create_directories(config());
    fs::create_directories(root / "system");
    fs::create_directories(root / "system-config");
    fs::create_directories(root / "home");
    // The shared MIME database types the files; no system application is visible.
    fs::create_directory_symlink("/usr/share/mime", root / "system" / "mime");
    addEntry("orvia-recorder", "Recorder", "%F", "text/plain;");
    addEntry("orvia-other", "Other Editor", "%F", "text/plain;");
    addEntry("orvia-browser", "Browser", "%u", "x-scheme-handler/https;");
    addEntry("orvia-mail", "Mail", "%u", "x-scheme-handler/mailto;");
    addEntry("libreoffice-writer", "Writer", "%F", "");
    std::ofstream(config() / "mimeapps.list") << "[Default Applications]\n"
                                                 "text/plain=orvia-recorder.desktop\n"
                                                 "x-scheme-handler/https=orvia-browser.desktop\n"
                                                 "x-scheme-handler/mailto=orvia-mail.desktop\n";
  }

  void addEntry(const std::string& id, const std::string& name, const std::string& field,
                const std::string& types) const {
    const fs::path script = root / (id + ".sh");
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '"
                          << record(id).string() << ".tmp'\nmv '" << record(id).string()
                          << ".tmp' '" << record(id).string() << "'\n";
    chmod(script.c_str(), 0755);
    std::ofstream(applications() / (id + ".desktop"))
        << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=" << script.string() << " "
        << field << "\nMimeType=" << types << "\nTerminal=false\n";
  }

  std::map<std::string, std::string> environment() const {
    return {{"VIS_TEST_DESKTOP", root.string()},
            {"HOME", (root / "home").string()},
            {"XDG_DATA_HOME", data().string()},
            {"XDG_CONFIG_HOME", config().string()},
            {"XDG_DATA_DIRS", (root / "system").string()},
            {"XDG_CONFIG_DIRS", (root / "system-config").string()},
            {"XDG_CURRENT_DESKTOP", ""},
            {"GIO_USE_VFS", "local"}};
  }
};

using vistest::readFile;

// Waits until the program has recorded its arguments (the record appears by rename, whole).
std::string waitForRecord(const fs::path& record) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!fs::exists(record) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return readFile(record);
}

// Collects the failures of a child case; the case's result is whether there were any.
class Checks {
 public:
  void expect(bool ok, const std::string& what) {
    if (ok) return;
    std::fprintf(stderr, "failed: %s\n", what.c_str());
    ++failures_;
  }
  void expectEqual(const std::string& actual, const std::string& expected,
                   const std::string& what) {
    expect(actual == expected, what + ": got \"" + actual + "\", expected \"" + expected + "\"");
  }
  int result() const { return failures_ == 0 ? 0 : 1; }

 private:
  int failures_ = 0;
};

// Children of this process that have ended but were never collected.
int zombieChildren() {
  int count = 0;
  std::error_code error;
  for (fs::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = readFile(it->path() / "stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) continue;
    char state = 0;
    long parent = 0;
    if (std::sscanf(stat.c_str() + close + 2, "%c %ld", &state, &parent) == 2 &&
        parent == getpid() && state == 'Z') {
      ++count;
    }
  }
  return count;
}

fs::path writeFile(const fs::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

int openFileCase() {
  const TestDesktop desktop = TestDesktop::fromEnvironment();
  Checks checks;
  VISSystemWrapper wrapper;
  // The tag the document job puts into a name: blanks and parentheses reach the program intact.
  const fs::path file = writeFile(desktop.root / "Report (ODA-0001).txt", "plain text\n");
  std::string application;
  std::string type;
  checks.expect(wrapper.getInfoForFile(file, &application, &type), "getInfoForFile");
  checks.expectEqual(application, "orvia-recorder.desktop", "default application");
  checks.expectEqual(type, "text/plain", "content type");

  VISError error;
  checks.expect(wrapper.openURL(file.string(), 1, &error),
                "openURL option 1: " + error.description);
  checks.expectEqual(waitForRecord(desktop.record("orvia-recorder")), file.string() + "\n",
                     "recorded file");
  // The launched program has ended (its record is written last); nothing of it stays behind.
  checks.expect(zombieChildren() == 0, "launched application was not collected");
  return checks.result();
}

int openFileURICase() {
  const TestDesktop desktop = TestDesktop::fromEnvironment();
  Checks checks;
  const fs::path file = writeFile(desktop.root / "notes.txt", "x\n");
  VISError error;
  checks.expect(VISSystemWrapper().openURL("file://" + file.string(), 0, &error),
                "openURL file URI: " + error.description);
  checks.expectEqual(waitForRecord(desktop.record("orvia-recorder")), file.string() + "\n",
                     "recorded file");
  return checks.result();
}

int openAddressCase() {
  const TestDesktop desktop = TestDesktop::fromEnvironment();
  Checks checks;
  const std::string address = "https://orvia.example/am?x=1&y=2";
  VISError error;
  checks.expect(VISSystemWrapper().openURL(address, 1, &error),
                "openURL https: " + error.description);
  checks.expectEqual(waitForRecord(desktop.record("orvia-browser")), address + "\n",
                     "recorded address");
  return checks.result();
}

int noApplicationCase() {
  const TestDesktop desktop = TestDesktop::fromEnvironment();
  Checks checks;
  VISSystemWrapper wrapper;
  const fs::path file = writeFile(desktop.root / "blob.orvianothing", std::string("\0\1\2\3", 4));
  std::string application = "stale";
  std::string type;
  checks.expect(!wrapper.getInfoForFile(file, &application, &type), "no application for blob");
  checks.expectEqual(application, "", "application of blob");
  checks.expect(!type.empty(), "blob still has a content type");

  VISError error;
  checks.expect(!wrapper.openURL(file.string(), 1, &error), "openURL option 1 fails");
  checks.expect(error.domain == VISError::kAgentDomain && error.code == 1011,
                "error 1011, got " + std::to_string(error.code));
  checks.expectEqual(error.description, "no associated application", "error text");

  // Option 0 goes straight to the platform, whose error is passed on in its own domain.
  VISError platformError;
  checks.expect(!wrapper.openURL(file.string(), 0, &platformError), "openURL option 0 fails");
  checks.expect(platformError.domain != VISError::kAgentDomain && !platformError.domain.empty(),
                "platform domain, got \"" + platformError.domain + "\"");

  VISError schemeError;
  checks.expect(!wrapper.openURL("orvianothing://x", 1, &schemeError) && schemeError.code == 1011,
                "unhandled scheme with option 1");
  return checks.result();
}

int applicationLookupCase() {
  const TestDesktop desktop = TestDesktop::fromEnvironment();
  Checks checks;
  VISSystemWrapper wrapper;
  const struct {
    std::string identifier;
    std::string entry;
  } known[] = {
      {"orvia-recorder.desktop", "orvia-recorder.desktop"},
      {"orvia-other", "orvia-other.desktop"},
      {"com.microsoft.Word", "libreoffice-writer.desktop"},
      {"com.microsoft.Outlook", "orvia-mail.desktop"},
  };
  for (const auto& c : known) {
    std::string url;
    VISError error;
    checks.expect(wrapper.getURLForApplication(c.identifier, &url, &error),
                  "found " + c.identifier + ": " + error.description);
    checks.expectEqual(url, (desktop.applications() / c.entry).string(), c.identifier);
  }
  for (const std::string unknown : {"com.example.None", "", "../orvia-recorder"}) {
    std::string url = "stale";
    VISError error;
    checks.expect(!wrapper.getURLForApplication(unknown, &url, &error), "not found: " + unknown);
    checks.expect(error.code == 1010 && error.domain == VISError::kAgentDomain, "1010: " + unknown);
    checks.expectEqual(error.description, "Application is not available: " + unknown + ", error: 1",
                       "text");
    checks.expectEqual(url, "stale", "url untouched: " + unknown);
  }
  return checks.result();
}

int openExplicitCase() {
  const TestDesktop desktop = TestDesktop::fromEnvironment();
  Checks checks;
  VISSystemWrapper wrapper;
  const fs::path first = writeFile(desktop.root / "a b.docx", "x");
  const fs::path second = writeFile(desktop.root / "c.txt", "y");

  // The word processor is found by identifier and then launched by its entry's path, as the
  // document opener does, whatever the default application of the file's type is.
  std::string writer;
  checks.expect(wrapper.getURLForApplication("com.microsoft.Word", &writer), "Word found");
  VISError error;
  checks.expect(
      wrapper.openExplicitWithArguments(
          std::vector<std::string>{"-a", writer, first.string(), second.string()}, &error),
      "open -a writer: " + error.description);
  checks.expectEqual(waitForRecord(desktop.record("libreoffice-writer")),
                     first.string() + "\n" + second.string() + "\n", "writer got both files");

  checks.expect(wrapper.openExplicitWithArguments(
                    std::vector<std::string>{"-a", "orvia-other", second.string()}, &error),
                "open -a by id: " + error.description);
  checks.expectEqual(waitForRecord(desktop.record("orvia-other")), second.string() + "\n",
                     "other got the file");

  VISError unknownError;
  checks.expect(
      !wrapper.openExplicitWithArguments(
          std::vector<std::string>{"-a", "com.example.None", second.string()}, &unknownError),
      "unknown application fails");
  checks.expect(unknownError.code == 1011, "unknown application gives 1011");
  return checks.result();
}

std::map<std::string, int (*)()> childCases() {
  return {{"gio-open-file", openFileCase},
          {"gio-open-file-uri", openFileURICase},
          {"gio-open-address", openAddressCase},
          {"gio-no-application", noApplicationCase},
          {"gio-application-lookup", applicationLookupCase},
          {"gio-open-explicit", openExplicitCase}};
}

[[maybe_unused]] const bool kRegistered = [] {
  for (const auto& [name, function] : childCases()) vistest::registerChildCase(name, function);
  return true;
}();

class GioLauncherTest : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vis-gio-test.XXXXXX";
    desktop_.root = mkdtemp(pattern);
    desktop_.create();
  }
  void TearDown() override {
    std::error_code error;
    fs::remove_all(desktop_.root, error);
  }
  TestDesktop desktop_;
};

TEST_P(GioLauncherTest, RunsInItsOwnDesktop) {
  const vistest::ChildResult result = vistest::runChildCase(GetParam(), desktop_.environment());
  EXPECT_EQ(result.status, 0) << result.standardError;
}

INSTANTIATE_TEST_SUITE_P(Cases, GioLauncherTest,
                         testing::Values("gio-open-file", "gio-open-file-uri", "gio-open-address",
                                         "gio-no-application", "gio-application-lookup",
                                         "gio-open-explicit"),
                         [](const testing::TestParamInfo<std::string>& info) {
                           std::string name;
                           for (char c : info.param) name += c == '-' ? '_' : c;
                           return name;
                         });

TEST(SystemWrapperOpenTest, NothingToLaunch) {
  VISSystemWrapper wrapper;
  const std::optional<std::vector<std::string>> lists[] = {std::nullopt, std::vector<std::string>{},
                                                           std::vector<std::string>{"-a"}};
  for (const auto& list : lists) {
    VISError error;
    EXPECT_FALSE(wrapper.openExplicitWithArguments(list, &error));
    EXPECT_EQ(error.code, 1011);
    EXPECT_EQ(error.description, "nothing to launch");
  }
}

}  // namespace
