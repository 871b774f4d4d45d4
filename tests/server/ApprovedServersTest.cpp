#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <thread>

#include "foundation/VISFileIOWrapper.h"
#include "server/VISApprovedServers.h"
#include "support/VISPrintedParamName.h"
#include "support/VISRecordingLog.h"
#include "support/VISScopedEnvironment.h"
#include "support/VISTemporaryFolder.h"
#include "support/VISWaitFor.h"

namespace {

struct OriginCase {
  const char* name;
  std::string url;
  std::optional<std::string> origin;
};
void PrintTo(const OriginCase& c, std::ostream* out) {
  *out << c.name;
}

class ApprovedServerOriginTest : public ::testing::TestWithParam<OriginCase> {};

TEST_P(ApprovedServerOriginTest, IsSchemeHostAndPortInLowerCase) {
  EXPECT_EQ(VISApprovedServers::originOf(GetParam().url), GetParam().origin);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ApprovedServerOriginTest,
    ::testing::Values(
        OriginCase{"HttpDefaultPort", "http://orvia.example.com/orvia/automationmanager",
                   "http://orvia.example.com:80"},
        OriginCase{"HttpsDefaultPort", "https://orvia.example.com/orvia",
                   "https://orvia.example.com:443"},
        OriginCase{"ExplicitPort", "http://127.0.0.1:8080/orvia", "http://127.0.0.1:8080"},
        OriginCase{"DefaultPortWrittenOut", "https://orvia.example.com:443/",
                   "https://orvia.example.com:443"},
        OriginCase{"UpperCase", "HTTPS://Orvia.Example.COM:8443/Orvia",
                   "https://orvia.example.com:8443"},
        OriginCase{"Ipv6", "http://[::1]:8080/orvia", "http://[::1]:8080"},
        OriginCase{"UserNameIsNotTheHost", "http://trusted.example.com@other.example.com/orvia",
                   "http://other.example.com:80"},
        OriginCase{"QueryAndFragment", "http://orvia.example.com/x?y=1#z",
                   "http://orvia.example.com:80"},
        OriginCase{"OtherScheme", "ftp://orvia.example.com/", std::nullopt},
        OriginCase{"FileScheme", "file:///etc/passwd", std::nullopt},
        OriginCase{"NoURL", "orvia.example.com", std::nullopt},
        OriginCase{"Empty", "", std::nullopt}),
    [](const ::testing::TestParamInfo<OriginCase>& info) { return info.param.name; });

TEST(ApprovedServersParseTest, TakesOriginsAndIgnoresCommentsBlanksAndOtherLines) {
  const std::string text =
      "# servers of our company\n"
      "\n"
      "https://orvia.example.com:443\n"
      "  HTTP://Orvia.Example.com:8080  \r\n"
      "https://short.example.com\n"
      "https://slash.example.com:8443/\n"
      "http://[::1]:9000\n"
      "   # an indented comment\n"
      "https://orvia.example.com/orvia\n"
      "https://orvia.example.com:443?x=1\n"
      "http://user@orvia.example.com:80\n"
      "ftp://orvia.example.com:21\n"
      "not an origin\n"
      "https://last.example.com:444";
  VISApprovedServers::Parsed parsed = VISApprovedServers::parse(text);
  EXPECT_EQ(parsed.origins, (std::vector<std::string>{
                                "https://orvia.example.com:443", "http://orvia.example.com:8080",
                                "https://short.example.com:443", "https://slash.example.com:8443",
                                "http://[::1]:9000", "https://last.example.com:444"}));
  EXPECT_EQ(parsed.ignoredLines, (std::vector<std::size_t>{9, 10, 11, 12, 13}));
}

class ApprovedServersFilesTest : public ::testing::Test {
 protected:
  void write(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }
  std::string read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  vistest::VISTemporaryFolder root{"approved-servers"};
  std::shared_ptr<VISFileIOWrapper> fileIO = std::make_shared<VISFileIOWrapper>();
};

TEST_F(ApprovedServersFilesTest, TheEnvironmentNamesTheUserFileAndEachAdministratorFile) {
  const std::string home = root.path().string() + "/home";
  struct Case {
    const char* name;
    std::optional<std::string> configHome;
    std::optional<std::string> configDirs;
    std::string userFile;
    std::vector<std::string> administratorFiles;
  };
  const std::string relative = VISApprovedServers::kRelativePath;
  const Case cases[] = {
      {"defaults",
       std::nullopt,
       std::nullopt,
       home + "/.config/" + relative,
       {"/etc/xdg/" + relative}},
      {"given", "/cfg", "/a:/b", "/cfg/" + relative, {"/a/" + relative, "/b/" + relative}},
      {"relative folders do not count",
       "cfg",
       "rel:/b::",
       home + "/.config/" + relative,
       {"/b/" + relative}},
      {"empty values", "", "", home + "/.config/" + relative, {"/etc/xdg/" + relative}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vistest::VISScopedEnvironment homeVariable{"HOME", home};
    vistest::VISScopedEnvironment configHome{"XDG_CONFIG_HOME", c.configHome};
    vistest::VISScopedEnvironment configDirs{"XDG_CONFIG_DIRS", c.configDirs};
    VISApprovedServers servers = VISApprovedServers::fromEnvironment(fileIO);
    EXPECT_EQ(servers.userFile().string(), c.userFile);
    std::vector<std::string> administrators;
    for (const auto& file : servers.administratorFiles()) administrators.push_back(file.string());
    EXPECT_EQ(administrators, c.administratorFiles);
  }
}

TEST_F(ApprovedServersFilesTest, AnOriginListedInAnyFileIsApproved) {
  const auto user = root.path() / "user" / VISApprovedServers::kRelativePath;
  const auto admin = root.path() / "admin" / VISApprovedServers::kRelativePath;
  const auto missing = root.path() / "missing" / VISApprovedServers::kRelativePath;
  write(user, "http://127.0.0.1:8080\n");
  write(admin, "# set by the administrator\nhttps://orvia.example.com\n");
  VISApprovedServers servers(fileIO, user, {missing, admin});
  EXPECT_TRUE(servers.isApproved("http://127.0.0.1:8080"));
  EXPECT_TRUE(servers.isApproved("https://orvia.example.com:443"));
  EXPECT_FALSE(servers.isApproved("http://orvia.example.com:80"));
  EXPECT_FALSE(servers.isApproved("http://127.0.0.1:8081"));
  // The files are read again: a line added later counts.
  write(admin, "https://orvia.example.com\nhttp://orvia.example.com\n");
  EXPECT_TRUE(servers.isApproved("http://orvia.example.com:80"));
}

TEST_F(ApprovedServersFilesTest, AddingMakesTheFileAndKeepsEveryLineWhole) {
  const auto user = root.path() / "config" / VISApprovedServers::kRelativePath;
  VISApprovedServers servers(fileIO, user, {});
  VISError error;
  ASSERT_TRUE(servers.addToUserFile("http://127.0.0.1:8080", &error)) << error.description;
  EXPECT_EQ(read(user), "http://127.0.0.1:8080\n");
  // A last line without its line break.
  write(user, "# mine\nhttps://a.example.com:443");
  ASSERT_TRUE(servers.addToUserFile("https://b.example.com:443", &error));
  EXPECT_EQ(read(user), "# mine\nhttps://a.example.com:443\nhttps://b.example.com:443\n");
  EXPECT_TRUE(servers.isApproved("https://a.example.com:443"));
  EXPECT_TRUE(servers.isApproved("https://b.example.com:443"));
}

// What the user file may be instead of a plain file: each is logged by name and ignored, without
// waiting on it or reading past the limit, and the administrator's file still counts.
struct OddFileCase {
  const char* name;
  std::function<void(const std::filesystem::path& file)> make;
  std::string reason;  // in the log line and the error of an addition
};

void PrintTo(const OddFileCase& c, std::ostream* out) {
  *out << c.name;
}

class ApprovedServersOddFileTest : public ApprovedServersFilesTest,
                                   public ::testing::WithParamInterface<OddFileCase> {};

// Runs `work` on a thread of its own and tells whether it ended in time. A call that blocks for
// ever stays behind on its detached thread, so the test fails instead of hanging.
bool endsInTime(std::function<void()> work) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread([work = std::move(work), done] {
    work();
    *done = true;
  }).detach();
  return vistest::waitFor([&] { return done->load(); }, std::chrono::seconds(10));
}

TEST_P(ApprovedServersOddFileTest, IsLoggedAndIgnored) {
  const OddFileCase& c = GetParam();
  const auto user = root.path() / "user" / VISApprovedServers::kRelativePath;
  const auto admin = root.path() / "admin" / VISApprovedServers::kRelativePath;
  std::filesystem::create_directories(user.parent_path());
  c.make(user);
  write(admin, "https://orvia.example.com\n");
  auto log = std::make_shared<vistest::VISRecordingLog>();
  auto servers = std::make_shared<VISApprovedServers>(
      fileIO, user, std::vector<std::filesystem::path>{admin}, log);
  auto approved = std::make_shared<std::atomic<int>>(-1);
  ASSERT_TRUE(endsInTime([servers, approved] {
    *approved = servers->isApproved("https://orvia.example.com:443") ? 1 : 0;
  }));
  EXPECT_EQ(approved->load(), 1);
  EXPECT_TRUE(log->contains("The approved servers file " + user.string() +
                            " is ignored: " + c.reason + user.string()))
      << log->messages();

  auto added = std::make_shared<std::atomic<int>>(-1);
  auto error = std::make_shared<VISError>();
  ASSERT_TRUE(endsInTime([servers, added, error] {
    *added = servers->addToUserFile("http://127.0.0.1:8080", error.get()) ? 1 : 0;
  }));
  EXPECT_EQ(added->load(), 0);
  EXPECT_EQ(error->description, c.reason + user.string());
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(user))) << "left alone";
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ApprovedServersOddFileTest,
    ::testing::Values(OddFileCase{"FIFO",
                                  [](const std::filesystem::path& file) {
                                    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
                                  },
                                  "Not a regular file: "},
                      OddFileCase{"link to /dev/zero",
                                  [](const std::filesystem::path& file) {
                                    std::filesystem::create_symlink("/dev/zero", file);
                                  },
                                  "Not a regular file: "},
                      OddFileCase{"folder",
                                  [](const std::filesystem::path& file) {
                                    std::filesystem::create_directory(file);
                                  },
                                  "Not a regular file: "},
                      OddFileCase{"file over the limit",
                                  [](const std::filesystem::path& file) {
                                    std::ofstream(file, std::ios::binary)
                                        << std::string(VISApprovedServers::kFileLimit + 1, '#');
                                  },
                                  "The file is larger than 1048576 bytes: "}),
    vistest::VISPrintedParamName());

TEST_F(ApprovedServersFilesTest, AFileLinkedFromElsewhereIsRead) {
  const auto user = root.path() / "user" / VISApprovedServers::kRelativePath;
  const auto kept = root.path() / "dotfiles" / "trusted-servers";
  write(kept, "http://127.0.0.1:8080\n");
  std::filesystem::create_directories(user.parent_path());
  std::filesystem::create_symlink(kept, user);
  auto log = std::make_shared<vistest::VISRecordingLog>();
  VISApprovedServers servers(fileIO, user, {}, log);
  EXPECT_TRUE(servers.isApproved("http://127.0.0.1:8080"));
  EXPECT_TRUE(log->lines().empty()) << log->messages();
}

}  // namespace
