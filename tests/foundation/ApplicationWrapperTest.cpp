#include <gtest/gtest.h>

#include "foundation/FoundationTestSupport.h"
#include "foundation/VISApplicationWrapper.h"
#include "support/VISPrintedParamName.h"

namespace {

TEST(ApplicationWrapper, FieldsHaveTheirValuesAndCanBeChanged) {
  VISApplicationWrapper application;
  EXPECT_EQ(application.applicationName(), "Orvia Desktop Agent");
  EXPECT_EQ(application.companyName(), "Varn International Software");
  EXPECT_EQ(application.persistedDataFilename(), "data.json");
  EXPECT_EQ(application.odaInstallersRelativePath(), "Resources/ODAInstallers");
  application.setApplicationName("Installer");
  EXPECT_EQ(application.applicationName(), "Installer");
}

struct FolderCase {
  std::optional<std::string> home;
  std::optional<std::string> dataHome;
  std::optional<std::string> expectedSupport;
};

// Readable test names and failure texts instead of the struct's bytes.
void PrintTo(const FolderCase& c, std::ostream* out) {
  *out << "HOME " << testing::PrintToString(c.home) << " XDG_DATA_HOME "
       << testing::PrintToString(c.dataHome);
}

class ApplicationWrapperFolders : public testing::TestWithParam<FolderCase> {};

TEST_P(ApplicationWrapperFolders, FollowTheXdgDataFolder) {
  ScopedEnvironment home("HOME", GetParam().home);
  ScopedEnvironment data("XDG_DATA_HOME", GetParam().dataHome);
  VISApplicationWrapper application;
  std::optional<VISPath> support = application.applicationSupportPath();
  if (!GetParam().expectedSupport) {
    EXPECT_FALSE(support.has_value());
    EXPECT_FALSE(application.logsPath().has_value());
    return;
  }
  const std::string expected = *GetParam().expectedSupport;
  ASSERT_TRUE(support.has_value());
  EXPECT_EQ(support->string(), expected);
  EXPECT_EQ(application.downloadsPath()->string(), expected + "Downloads/");
  EXPECT_EQ(application.logsPath()->string(), expected + "Logs/");
  EXPECT_EQ(application.jobsPath()->string(), expected + "Jobs/");
}

INSTANTIATE_TEST_SUITE_P(
    Environments, ApplicationWrapperFolders,
    testing::Values(
        FolderCase{"/home/ann", std::nullopt,
                   "/home/ann/.local/share/Varn International Software/Orvia Desktop Agent/"},
        FolderCase{"/home/ann", "/data/ann",
                   "/data/ann/Varn International Software/Orvia Desktop Agent/"},
        // An empty or relative XDG_DATA_HOME is ignored, as the XDG rules say.
        FolderCase{"/home/ann", "",
                   "/home/ann/.local/share/Varn International Software/Orvia Desktop Agent/"},
        FolderCase{"/home/ann", "relative/data",
                   "/home/ann/.local/share/Varn International Software/Orvia Desktop Agent/"},
        FolderCase{std::nullopt, std::nullopt, std::nullopt}),
    vistest::VISPrintedParamName());

TEST(ApplicationWrapper, FoldersAreNotCreatedByAsking) {
  TemporaryHome home;
  VISApplicationWrapper application;
  application.downloadsPath();
  application.logsPath();
  EXPECT_FALSE(std::filesystem::exists(home.supportPath()));
}

class ApplicationWrapperBundle : public testing::Test {
 protected:
  TemporaryFolder folder;
  VISPath bundle = folder.path() / "Orvia Desktop Agent.app";
  void SetUp() override { writeFile(bundle / "Contents" / "MacOS" / "Orvia Desktop Agent", ""); }
};

TEST_F(ApplicationWrapperBundle, ReadsTheVersionFileAtRunTime) {
  writeFile(bundle / "Contents" / "version.txt", "1.4.2\n");
  VISApplicationWrapper application(bundle);
  EXPECT_EQ(application.appVersion(), "1.4.2");
  EXPECT_EQ(application.appNameAndVersion(), "Orvia Desktop Agent version 1.4.2");
  EXPECT_EQ(application.webListenerVersion(), "Orvia Desktop Agent Web Listener/1.4.2 (Mac)");
  EXPECT_EQ(application.appPath(), bundle);
  // A "newer" copy is made by editing the file; no rebuild, no new wrapper.
  writeFile(bundle / "Contents" / "version.txt", "  2.0.1 \r\n");
  EXPECT_EQ(application.appVersion(), "2.0.1");
}

TEST_F(ApplicationWrapperBundle, WithoutAVersionFileUsesTheBuiltInVersion) {
  VISApplicationWrapper application(bundle);
  EXPECT_EQ(application.appVersion(), VISApplicationWrapper::builtInVersion());
  writeFile(bundle / "Contents" / "version.txt", "   \n");
  EXPECT_EQ(application.appVersion(), VISApplicationWrapper::builtInVersion());
  EXPECT_FALSE(VISApplicationWrapper::builtInVersion().empty());
}

TEST(ApplicationWrapper, FindsTheBundleAroundAnExecutable) {
  struct Case {
    const char* executable;
    std::optional<std::string> bundle;
  };
  for (const Case& c : {Case{"/opt/Orvia Desktop Agent.app/Contents/MacOS/Orvia Desktop Agent",
                             "/opt/Orvia Desktop Agent.app"},
                        Case{"/x/Installer.app/Contents/MacOS/Installer", "/x/Installer.app"},
                        Case{"/usr/bin/foundation_tests", std::nullopt},
                        Case{"/x/A.app/Contents/Other/A", std::nullopt},
                        Case{"/x/A/Contents/MacOS/A", std::nullopt}}) {
    std::optional<VISPath> found = VISApplicationWrapper::bundleAroundExecutable(c.executable);
    ASSERT_EQ(found.has_value(), c.bundle.has_value()) << c.executable;
    if (found) {
      EXPECT_EQ(found->string(), *c.bundle);
    }
  }
}

TEST(ApplicationWrapper, TestProgramOutsideABundleUsesItsOwnFolder) {
  VISApplicationWrapper application;
  EXPECT_EQ(application.appPath(), std::filesystem::read_symlink("/proc/self/exe").parent_path());
  EXPECT_EQ(application.appVersion(), VISApplicationWrapper::builtInVersion());
}

}  // namespace
