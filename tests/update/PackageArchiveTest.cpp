#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/VISTemporaryFolder.h"
#include "update/UpdateTestSupport.h"
#include "update/VISPackageArchive.h"

namespace fs = std::filesystem;

namespace {

struct Entry {
  std::string name;
  unsigned type = AE_IFREG;
  std::string content;  // the data of a file, the target of a link
  unsigned perm = 0644;
  bool hardlink = false;
};

// Writes a gzip-compressed tar archive exactly as listed, hostile names included.
void writePackage(const fs::path& file, const std::vector<Entry>& entries) {
  struct archive* writer = archive_write_new();
  archive_write_add_filter_gzip(writer);
  archive_write_set_format_pax_restricted(writer);
  ASSERT_EQ(archive_write_open_filename(writer, file.c_str()), ARCHIVE_OK);
  for (const Entry& item : entries) {
    struct archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, item.name.c_str());
    archive_entry_set_filetype(entry, item.type);
    archive_entry_set_perm(entry, item.perm);
    if (item.hardlink) {
      archive_entry_set_hardlink(entry, item.content.c_str());
      archive_entry_set_size(entry, 0);
    } else if (item.type == AE_IFLNK) {
      archive_entry_set_symlink(entry, item.content.c_str());
    } else if (item.type == AE_IFREG) {
      archive_entry_set_size(entry, static_cast<la_int64_t>(item.content.size()));
    } else if (item.type == AE_IFCHR) {
      archive_entry_set_rdevmajor(entry, 1);
      archive_entry_set_rdevminor(entry, 3);
    }
    ASSERT_EQ(archive_write_header(writer, entry), ARCHIVE_OK) << item.name;
    if (item.type == AE_IFREG && !item.hardlink && !item.content.empty()) {
      archive_write_data(writer, item.content.data(), item.content.size());
    }
    archive_entry_free(entry);
  }
  archive_write_close(writer);
  archive_write_free(writer);
}

const std::vector<Entry> kGoodPackage = {
    {"Orvia Desktop Agent.app/", AE_IFDIR, "", 0755},
    {"Orvia Desktop Agent.app/Contents/MacOS/Orvia Desktop Agent", AE_IFREG, "agent", 0755},
    {"Orvia Desktop Agent.app/Contents/Resources/index.htm", AE_IFREG, "<html/>", 04644},
    {"Orvia Desktop Agent.app/Contents/Resources/start.htm", AE_IFLNK, "index.htm"},
    {"Installer.app/Contents/MacOS/Installer", AE_IFREG, "installer", 0755},
};

class PackageArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(downloads);
    fs::create_directories(outside);
  }
  std::vector<fs::path> entriesOf(const fs::path& folder) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) found.push_back(entry);
    return found;
  }

  vistest::VISTemporaryFolder temp{"vis-package"};
  fs::path downloads = temp.path() / "Downloads" / "UUID";
  fs::path outside = temp.path() / "outside";
  fs::path package = temp.path() / "Orvia Desktop Agent 1.0.1.dmg";
};

TEST_F(PackageArchiveTest, MountExtractsBothApplicationsIntoANewFolder) {
  writePackage(package, kGoodPackage);
  VISPath mountPoint;
  VISError error;
  ASSERT_TRUE(VISPackageArchive::mount(package, downloads, &mountPoint, &error))
      << error.description;
  EXPECT_EQ(mountPoint.parent_path(), downloads);
  EXPECT_EQ(mountPoint.filename().string().rfind("package-", 0), 0u);
  fs::path agent = mountPoint / "Orvia Desktop Agent.app/Contents/MacOS/Orvia Desktop Agent";
  EXPECT_EQ(vistest::readFile(agent), "agent");
  EXPECT_NE(fs::status(agent).permissions() & fs::perms::owner_exec, fs::perms::none);
  // No set-user-id bit survives the extraction.
  auto page = fs::status(mountPoint / "Orvia Desktop Agent.app/Contents/Resources/index.htm");
  EXPECT_EQ(page.permissions() & fs::perms::set_uid, fs::perms::none);
  EXPECT_EQ(fs::read_symlink(mountPoint / "Orvia Desktop Agent.app/Contents/Resources/start.htm"),
            "index.htm");
  EXPECT_TRUE(fs::exists(mountPoint / "Installer.app/Contents/MacOS/Installer"));

  ASSERT_TRUE(VISPackageArchive::unmount(mountPoint, &error)) << error.description;
  EXPECT_FALSE(fs::exists(mountPoint));
}

TEST_F(PackageArchiveTest, UnmountRemovesOnlyPackageFolders) {
  EXPECT_FALSE(VISPackageArchive::unmount(downloads));
  EXPECT_TRUE(fs::exists(downloads));
}

TEST_F(PackageArchiveTest, AnUnreadablePackageFailsAndLeavesNoFolder) {
  vistest::writeFile(package, "not an archive");
  EXPECT_FALSE(VISPackageArchive::mount(package, downloads, nullptr));
  EXPECT_TRUE(entriesOf(downloads).empty());
}

struct Hostile {
  std::string name;
  std::vector<Entry> entries;
};
void PrintTo(const Hostile& hostile, std::ostream* out) {
  *out << hostile.name;
}

class HostilePackageTest : public PackageArchiveTest,
                           public ::testing::WithParamInterface<Hostile> {};

// Each hostile entry follows a harmless one, so the refusal must also clean up.
TEST_P(HostilePackageTest, IsRefusedAndWritesNothingOutside) {
  std::vector<Entry> entries = {{"Installer.app/Contents/MacOS/Installer", AE_IFREG, "x", 0755}};
  for (Entry entry : GetParam().entries) {
    size_t at = entry.name.find("@OUTSIDE@");
    if (at != std::string::npos) entry.name.replace(at, 9, outside.string());
    at = entry.content.find("@OUTSIDE@");
    if (at != std::string::npos) entry.content.replace(at, 9, outside.string());
    entries.push_back(entry);
  }
  writePackage(package, entries);
  VISPath mountPoint;
  VISError error;
  EXPECT_FALSE(VISPackageArchive::mount(package, downloads, &mountPoint, &error));
  EXPECT_FALSE(error.description.empty());
  EXPECT_TRUE(entriesOf(downloads).empty()) << "the mount folder is left behind";
  EXPECT_TRUE(entriesOf(outside).empty()) << "something was written outside";
  EXPECT_TRUE(entriesOf(temp.path() / "Downloads").size() == 1u);
}

const Hostile kHostilePackages[] = {
    {"AbsolutePath", {{"@OUTSIDE@/absolute.txt", AE_IFREG, "owned"}}},
    {"DotDot", {{"../../../outside/dotdot.txt", AE_IFREG, "owned"}}},
    {"DotDotInsideName", {{"Installer.app/../../../outside/inner.txt", AE_IFREG, "owned"}}},
    {"AbsoluteLink", {{"Installer.app/out", AE_IFLNK, "@OUTSIDE@"}}},
    {"RelativeLinkOut", {{"Installer.app/out", AE_IFLNK, "../../../outside"}}},
    {"LinkThenWriteThroughIt",
     {{"Installer.app/inner", AE_IFLNK, "Contents"}, {"Installer.app/inner/x", AE_IFREG, "x"}}},
    {"HardLinkOut", {{"Installer.app/hard", AE_IFREG, "../../outside/x", 0644, true}}},
    {"CharacterDevice", {{"Installer.app/null", AE_IFCHR, ""}}},
    {"Pipe", {{"Installer.app/pipe", AE_IFIFO, ""}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, HostilePackageTest, ::testing::ValuesIn(kHostilePackages),
                         [](const auto& info) { return info.param.name; });

}  // namespace
