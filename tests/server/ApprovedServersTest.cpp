#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>

#include "foundation/VISFileIOWrapper.h"
#include "server/VISApprovedServers.h"
#include "support/VISScopedEnvironment.h"
#include "support/VISTemporaryFolder.h"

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

}  // namespace
