/*
 * Builds a package from two signed applications, changes its entries or raw bytes, and checks what
 * mounting, checking and unmounting make of the result. The fixture signs and packs the
 * applications anew for each test and reads the package back into a list of entries. Most cases
 * edit that list, write it out as a new gzip-compressed tar and hand it to mount. A refusal is
 * judged by its text, its code and the folders around the mount point, which must hold nothing
 * new. The order in the fixture matters: files, keys, signatures, package, entries.
 */
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/VISTemporaryFolder.h"
#include "update/UpdateTestSupport.h"
#include "update/VISBundleSignature.h"
#include "update/VISPackageArchive.h"

namespace fs = std::filesystem;
using vistest::readFile;
using vistest::writeFile;

namespace {

constexpr const char* kAgent = "Orvia Desktop Agent.app";
constexpr const char* kInstaller = "Installer.app";

// The cases build entries by position, as in {name, AE_IFREG, "x", 0755}, so the order of the
// fields is part of their meaning and a new field belongs at the end.
struct Entry {
  std::string name;
  unsigned type = AE_IFREG;
  std::string content;  // the data of a file, the target of a link or hard link
  unsigned perm = 0644;
  bool hardlink = false;
  // A file whose header claims this size, with `content` as its only data at the end and a hole
  // before it (a sparse file); 0 for a plain file.
  la_int64_t sparseSize = 0;
};
using Entries = std::vector<Entry>;

// Writes a gzip-compressed tar archive exactly as listed, hostile entries included.
void writePackage(const fs::path& file, const Entries& entries) {
  struct archive* writer = archive_write_new();
  archive_write_add_filter_gzip(writer);
  // The restricted pax format adds extended headers just for the entries that need them; the
  // sparse ones do, since a plain tar header has no room for a map of holes.
  archive_write_set_format_pax_restricted(writer);
  // A failed ASSERT leaves this helper, not the test that called it, which then goes on with
  // whatever file is there.
  ASSERT_EQ(archive_write_open_filename(writer, file.c_str()), ARCHIVE_OK);
  for (const Entry& item : entries) {
    struct archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, item.name.c_str());
    archive_entry_set_filetype(entry, item.type);
    archive_entry_set_perm(entry, item.perm);
    // This test comes first because a hard link also has the type AE_IFREG and would otherwise be
    // written as a file. Its size is 0, as the content field holds the target and no data follows.
    if (item.hardlink) {
      archive_entry_set_hardlink(entry, item.content.c_str());
      archive_entry_set_size(entry, 0);
    } else if (item.type == AE_IFLNK) {
      archive_entry_set_symlink(entry, item.content.c_str());
    } else if (item.type == AE_IFREG && item.sparseSize > 0) {
      // The header claims the full size while the map declares one short block at its end. With
      // 3221225472 and a content of 5 bytes, the block starts at 3221225467, so a small package
      // can announce 3 GiB.
      archive_entry_set_size(entry, item.sparseSize);
      const la_int64_t length = static_cast<la_int64_t>(item.content.size());
      archive_entry_sparse_add_entry(entry, item.sparseSize - length, length);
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
  // Closing writes the end of the tar and of the gzip stream; before that the file on disk may be
  // incomplete.
  archive_write_close(writer);
  archive_write_free(writer);
}

// Two signed applications and the entries of their package, signature files first, as the tool
// packs them; the cases change these entries.
class PackageArchiveTest : public ::testing::Test {
 public:
  void SetUp() override {
    // Each step needs the one before. The applications must be complete before they are signed,
    // since a manifest describes their files, and signed before they are packed, since the package
    // starts with their signature files.
    fs::create_directories(downloads);
    fs::create_directories(outside);
    fs::create_directories(keys);
    const fs::path agent = apps / kAgent;
    writeFile(agent / "Contents/MacOS/Orvia Desktop Agent", "agent");
    fs::permissions(agent / "Contents/MacOS/Orvia Desktop Agent", fs::perms::owner_all);
    writeFile(agent / "Contents/Resources/index.htm", "<html/>");
    writeFile(agent / "Contents/version.txt", "1.0.1");
    // A relative link inside the application, so that the tests cover a link that must come out
    // unchanged as well as one that was retargeted.
    fs::create_symlink("index.htm", agent / "Contents/Resources/start.htm");
    writeFile(apps / kInstaller / "Contents/MacOS/Installer", "installer");
    fs::permissions(apps / kInstaller / "Contents/MacOS/Installer", fs::perms::owner_all);
    ASSERT_TRUE(VISBundleSignature::createKeyPair(keys / "update.key", keys / "update.pub"));
    // A second, equally well-formed pair: a signature made with it is valid in itself and fails
    // just because it belongs to another key.
    ASSERT_TRUE(VISBundleSignature::createKeyPair(keys / "other.key", keys / "other.pub"));
    for (const char* app : {kAgent, kInstaller}) {
      ASSERT_TRUE(VISBundleSignature::sign(apps / app, keys / "update.key"));
    }
    // The order of the two applications fixes the first four entries, which the cases below
    // address by index.
    ASSERT_TRUE(VISPackageArchive::pack(good, {apps / kAgent, apps / kInstaller}));
    entries = entriesOf(good);
  }

  // The entries of a package, read back.
  static Entries entriesOf(const fs::path& file) {
    Entries found;
    struct archive* reader = archive_read_new();
    archive_read_support_filter_gzip(reader);
    archive_read_support_format_tar(reader);
    EXPECT_EQ(archive_read_open_filename(reader, file.c_str(), 16384), ARCHIVE_OK);
    struct archive_entry* entry = nullptr;
    // The loop ends at the first result other than ARCHIVE_OK, which for a good package is the end
    // of the archive.
    while (archive_read_next_header(reader, &entry) == ARCHIVE_OK) {
      Entry item;
      item.name = archive_entry_pathname(entry);
      item.type = archive_entry_filetype(entry);
      item.perm = archive_entry_perm(entry);
      if (item.type == AE_IFLNK) item.content = archive_entry_symlink(entry);
      // The buffer is as large as the header claims, so this reader is meant for packages made by
      // pack; reading back the sparse case would allocate 3 GiB.
      std::string bytes(static_cast<size_t>(archive_entry_size(entry)), '\0');
      if (item.type == AE_IFREG) archive_read_data(reader, bytes.data(), bytes.size());
      if (item.type == AE_IFREG) item.content = bytes;
      found.push_back(item);
    }
    archive_read_free(reader);
    return found;
  }

  // The reference points into the entries vector and holds until an entry is added or erased, so
  // change the entry at once and don't keep the reference.
  Entry& entryNamed(const std::string& name) {
    auto found = std::find_if(entries.begin(), entries.end(),
                              [&](const Entry& entry) { return entry.name == name; });
    EXPECT_NE(found, entries.end()) << name;
    return *found;
  }

  // Folders and links are listed as well as files, so an empty result means that nothing at all
  // was left. The folder itself must exist, as the iterator throws otherwise.
  std::vector<fs::path> filesBelow(const fs::path& folder) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) found.push_back(entry);
    return found;
  }

  // This member must stay first: the paths below are built from it, and members are initialised in
  // the order of their declaration.
  vistest::VISTemporaryFolder temp{"vis-package"};
  fs::path apps = temp.path() / "apps";
  fs::path keys = temp.path() / "keys";
  // Two levels deep, so that a test can also look at the parent for something written beside the
  // folder it passed to mount.
  fs::path downloads = temp.path() / "Downloads" / "UUID";
  fs::path outside = temp.path() / "outside";
  // SetUp writes this package and the tests just read it; the changed ones go to the package path
  // below.
  fs::path good = temp.path() / "good.dmg";
  fs::path package = temp.path() / "Orvia Desktop Agent 1.0.1.dmg";
  Entries entries;
};

// The hostile cases rely on these positions: index 0 and 1 are the agent's manifest and signature,
// 2 and 3 the Installer's.
TEST_F(PackageArchiveTest, APackedPackageBeginsWithTheSignatureFiles) {
  ASSERT_GE(entries.size(), 4u);
  EXPECT_EQ(entries[0].name, std::string(kAgent) + "/Contents/Signature/manifest.txt");
  EXPECT_EQ(entries[1].name, std::string(kAgent) + "/Contents/Signature/manifest.sig");
  EXPECT_EQ(entries[2].name, std::string(kInstaller) + "/Contents/Signature/manifest.txt");
  EXPECT_EQ(entries[3].name, std::string(kInstaller) + "/Contents/Signature/manifest.sig");
}

TEST_F(PackageArchiveTest, MountChecksAndExtractsBothApplicationsIntoANewFolder) {
  // Modes come from the manifest, never from the archive.
  entryNamed(std::string(kAgent) + "/Contents/Resources/index.htm").perm = 04777;
  writePackage(package, entries);
  VISPath mountPoint;
  VISError error;
  ASSERT_TRUE(
      VISPackageArchive::mount(package, downloads, keys / "update.pub", &mountPoint, &error))
      << error.description;
  // Paths are compared as text, and a temporary folder may lie behind a link, as /tmp does on
  // macOS, so the expected parent is resolved first.
  EXPECT_EQ(mountPoint.parent_path(), fs::canonical(downloads));
  // Searching backwards from position 0 can match at the very start alone, so this asks whether
  // the name begins with the prefix.
  EXPECT_EQ(mountPoint.filename().string().rfind("package-", 0), 0u);
  fs::path agent = mountPoint / kAgent / "Contents/MacOS/Orvia Desktop Agent";
  EXPECT_EQ(readFile(agent), "agent");
  EXPECT_NE(fs::status(agent).permissions() & fs::perms::owner_exec, fs::perms::none);
  auto page = fs::status(mountPoint / kAgent / "Contents/Resources/index.htm").permissions();
  // The archive claimed 04777 for this file, so neither its setuid bit nor its execute and write
  // bits for others took effect.
  EXPECT_EQ(page, fs::perms(0644));
  EXPECT_EQ(fs::read_symlink(mountPoint / kAgent / "Contents/Resources/start.htm"), "index.htm");
  // The extracted copies are verified on their own, which needs the signature files to have been
  // extracted too.
  for (const char* app : {kAgent, kInstaller}) {
    EXPECT_TRUE(VISBundleSignature::verify(mountPoint / app, keys / "update.pub", nullptr, &error))
        << error.description;
  }
  EXPECT_TRUE(VISPackageArchive::check(package, keys / "update.pub", &error)) << error.description;

  ASSERT_TRUE(VISPackageArchive::unmount(mountPoint, &error)) << error.description;
  EXPECT_FALSE(fs::exists(mountPoint));
}

// The downloads folder exists but was not made by mount. Unmount deletes a whole tree, so it has
// to refuse such a path instead of emptying the folder.
TEST_F(PackageArchiveTest, UnmountRemovesOnlyPackageFolders) {
  EXPECT_FALSE(VISPackageArchive::unmount(downloads));
  EXPECT_TRUE(fs::exists(downloads));
}

// The name becomes part of the test's name, so it must be unique and made of letters and digits.
// No case in the table sets a code, so the default applies to them all.
struct Hostile {
  std::string name;
  // The entries passed in are the test's own, so a case may edit the list directly or go through
  // entryNamed and reach the same data.
  std::function<void(PackageArchiveTest& test, Entries& entries)> change;
  std::string reason;  // a part of the error text
  long code = VISPackageArchive::kRefusedErrorCode;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type; without it a failure would print the parameter's raw bytes.
void PrintTo(const Hostile& hostile, std::ostream* out) {
  *out << hostile.name;
}

class HostilePackageTest : public PackageArchiveTest,
                           public ::testing::WithParamInterface<Hostile> {
 protected:
  std::string agentFile(const std::string& relative) {
    return std::string(kAgent) + "/" + relative;
  }
};

// Nothing of a refused package stays anywhere, whether the refusal comes first or after the
// harmless entries; the check without writing refuses it too.
TEST_P(HostilePackageTest, IsRefusedAndLeavesNothing) {
  GetParam().change(*this, entries);
  for (Entry& entry : entries) {
    // The table is built before a temporary folder exists, so it names the outside folder by a
    // placeholder of 9 characters, replaced here in names and link targets alike.
    for (std::string* text : {&entry.name, &entry.content}) {
      size_t at = text->find("@OUTSIDE@");
      if (at != std::string::npos) text->replace(at, 9, outside.string());
    }
  }
  writePackage(package, entries);
  VISPath mountPoint;
  VISError error;
  EXPECT_FALSE(
      VISPackageArchive::mount(package, downloads, keys / "update.pub", &mountPoint, &error));
  EXPECT_NE(error.description.find(GetParam().reason), std::string::npos) << error.description;
  EXPECT_EQ(error.code, GetParam().code) << error.description;
  EXPECT_TRUE(filesBelow(downloads).empty()) << "the mount folder is left behind";
  EXPECT_TRUE(filesBelow(outside).empty()) << "something was written outside";
  // The one entry is the UUID folder itself. A name that climbs too few levels to reach the
  // outside folder would show up here as a second one.
  EXPECT_EQ(filesBelow(temp.path() / "Downloads").size(), 1u);
  VISError checked;
  EXPECT_FALSE(VISPackageArchive::check(package, keys / "update.pub", &checked));
  // Both ways of reading the package must give the same text, so a change of wording or of the
  // order of checks has to reach both.
  EXPECT_EQ(checked.description, error.description);
}

// The entry is taken by value, so a case may append a copy of an element of the same vector: the
// copy is made before the vector can move its storage.
void append(Entries& entries, Entry entry) {
  entries.push_back(std::move(entry));
}

const Hostile kHostilePackages[] = {
    {"PlainTarOrder",
     [](PackageArchiveTest&, Entries& entries) {
       // A folder before its contents is the order a plain tar of the application would have, and
       // one entry ahead of the manifests is enough for a refusal.
       entries.insert(entries.begin(), Entry{std::string(kAgent) + "/", AE_IFDIR, "", 0755});
     },
     "does not begin with the signed manifests"},
    {"ManifestsNotFirst",
     [](PackageArchiveTest&, Entries& entries) {
       // Moves the four signature files to the end; nothing is missing, so the order alone is at
       // fault.
       std::rotate(entries.begin(), entries.begin() + 4, entries.end());
     },
     "does not begin with the signed manifests"},
    {"SignedWithAnotherKey",
     [](PackageArchiveTest& t, Entries& entries) {
       // Signs the application on disk again, then takes over just the signature; the manifest
       // entry stays as the update key signed it.
       ASSERT_TRUE(VISBundleSignature::sign(t.apps / kAgent, t.keys / "other.key"));
       entries[1].content = readFile(t.apps / kAgent / "Contents/Signature/manifest.sig");
     },
     "does not match the update key"},
    {"ManifestEdited",
     [](PackageArchiveTest&, Entries& entries) { entries[0].content += "D\tContents/Plugins\n"; },
     "does not match the update key"},
    {"NoSignatureAfterTheManifest",
     [](PackageArchiveTest&, Entries& entries) { entries.erase(entries.begin() + 1); },
     "no signature after"},
    {"HugeManifest",
     [](PackageArchiveTest&, Entries& entries) {
       // The suffix LL is needed, since 3 shifted by 30 is 3221225472 and overflows a 32-bit int.
       entries[0].sparseSize = 3LL << 30;
       entries[0].content = "x";
     },
     "larger than a signature file may be"},
    {"UnlistedFile",
     [](PackageArchiveTest&, Entries& entries) {
       append(entries, {std::string(kAgent) + "/Contents/MacOS/helper", AE_IFREG, "x", 0755});
     },
     "not listed in the signed manifest: Orvia Desktop Agent.app/Contents/MacOS/helper"},
    {"AThirdApplication",
     [](PackageArchiveTest&, Entries& entries) {
       append(entries, {"Other.app/Contents/MacOS/Other", AE_IFREG, "x", 0755});
     },
     "not part of a signed application"},
    {"ExtraFileInTheSignatureFolder",
     [](PackageArchiveTest&, Entries& entries) {
       append(entries, {std::string(kAgent) + "/Contents/Signature/extra.txt", AE_IFREG, "x"});
     },
     "an unsigned file in the signature folder"},
    {"Sparse3GiBFile",
     [](PackageArchiveTest& t, Entries&) {
       Entry& version = t.entryNamed(std::string(kAgent) + "/Contents/version.txt");
       version.sparseSize = 3LL << 30;
       version.content = "1.0.1";
     },
     "larger than its signed size: Orvia Desktop Agent.app/Contents/version.txt (3221225472 "
     "bytes, signed 5)"},
    {"GzipBomb",
     [](PackageArchiveTest& t, Entries&) {
       // 33554432 zero bytes shrink to very little in gzip, while the signed size of this file is
       // the 7 bytes of "<html/>".
       t.entryNamed(std::string(kAgent) + "/Contents/Resources/index.htm").content =
           std::string(32 << 20, '\0');
     },
     "larger than its signed size"},
    {"ChangedFileOfTheSameSize",
     [](PackageArchiveTest& t, Entries&) {
       // As long as "1.0.1", so a comparison of sizes lets it pass and the content has to be
       // compared.
       t.entryNamed(std::string(kAgent) + "/Contents/version.txt").content = "6.6.6";
     },
     "a file that differs from its manifest: Orvia Desktop Agent.app/Contents/version.txt"},
    {"HardLink",
     [](PackageArchiveTest&, Entries& entries) {
       // Name and target both belong to the package, and the name is there already. The expected
       // text shows that the hard link is reported ahead of the repeated name.
       append(entries, {std::string(kAgent) + "/Contents/version.txt", AE_IFREG,
                        std::string(kInstaller) + "/Contents/MacOS/Installer", 0644, true});
     },
     "a hard link in the package: Orvia Desktop Agent.app/Contents/version.txt"},
    {"HardLinkOut",
     [](PackageArchiveTest&, Entries& entries) {
       append(entries,
              {std::string(kInstaller) + "/hard", AE_IFREG, "../../outside/x", 0644, true});
     },
     "a hard link in the package"},
    {"FileTwice",
     [](PackageArchiveTest& t, Entries& entries) {
       append(entries, t.entryNamed(std::string(kAgent) + "/Contents/version.txt"));
     },
     "appears twice"},
    {"MissingFile",
     [](PackageArchiveTest&, Entries& entries) {
       // Nothing in the remaining entries is wrong, so this can be found just by comparing the
       // manifest with all that was read.
       entries.erase(std::remove_if(entries.begin(), entries.end(),
                                    [](const Entry& e) {
                                      return e.name ==
                                             std::string(kAgent) + "/Contents/version.txt";
                                    }),
                     entries.end());
     },
     "missing: Orvia Desktop Agent.app/Contents/version.txt"},
    {"FolderInPlaceOfAFile",
     [](PackageArchiveTest& t, Entries&) {
       Entry& version = t.entryNamed(std::string(kAgent) + "/Contents/version.txt");
       version.type = AE_IFDIR;
       version.content.clear();
     },
     "not the kind of entry its manifest lists"},
    {"LinkRetargeted",
     [](PackageArchiveTest& t, Entries&) {
       t.entryNamed(std::string(kAgent) + "/Contents/Resources/start.htm").content = "@OUTSIDE@";
     },
     "a link that differs from its manifest"},
    {"AbsolutePath",
     [](PackageArchiveTest&, Entries& entries) {
       append(entries, {"@OUTSIDE@/absolute.txt", AE_IFREG, "owned"});
     },
     "a name outside the application folders"},
    {"DotDot",
     [](PackageArchiveTest&, Entries& entries) {
       // Counted from the new folder in Downloads/UUID, three steps up reach the temporary folder,
       // so an unchecked write would land in outside/dotdot.txt.
       append(entries, {"../../../outside/dotdot.txt", AE_IFREG, "owned"});
     },
     "a name outside the application folders"},
    {"DotDotInsideName",
     [](PackageArchiveTest&, Entries& entries) {
       // The first step up merely leaves Installer.app, so this path ends in Downloads/outside,
       // which the count of entries in Downloads would reveal.
       append(entries,
              {std::string(kInstaller) + "/../../../outside/inner.txt", AE_IFREG, "owned"});
     },
     "a name outside the application folders"},
    {"CharacterDevice",
     [](PackageArchiveTest&, Entries& entries) {
       // The name is one the manifest lists, so the kind of the entry alone must lead to the
       // refusal.
       append(entries, {std::string(kInstaller) + "/Contents/MacOS/Installer", AE_IFCHR, ""});
     },
     "a special file"},
    {"Pipe",
     [](PackageArchiveTest&, Entries& entries) {
       append(entries, {std::string(kInstaller) + "/Contents", AE_IFIFO, ""});
     },
     "a special file"},
};

INSTANTIATE_TEST_SUITE_P(Cases, HostilePackageTest, ::testing::ValuesIn(kHostilePackages),
                         [](const auto& info) { return info.param.name; });

TEST_F(PackageArchiveTest, APackageTheDiskCannotHoldIsRefusedBeforeItIsUnpacked) {
  // A manifest (signed by the update key) that lists more than any disk holds.
  std::string& manifest = entries[0].content;
  // A manifest line ends with the size, a tab, the path and a newline; the 5 is the length of
  // "1.0.1".
  const std::string line = "\t5\tContents/version.txt\n";
  const size_t at = manifest.find(line);
  ASSERT_NE(at, std::string::npos);
  // The new size is 2 to the power of 60, which still fits a signed 64-bit number.
  manifest.replace(at, line.size(), "\t1152921504606846976\tContents/version.txt\n");
  // The edited manifest must be signed again, or the package would be refused for its signature
  // before its size is looked at.
  ASSERT_TRUE(VISBundleSignature::signManifest(manifest, keys / "update.key", &entries[1].content));
  writePackage(package, entries);
  VISError error;
  EXPECT_FALSE(VISPackageArchive::mount(package, downloads, keys / "update.pub", nullptr, &error));
  EXPECT_EQ(error.description.rfind("No space left on device: the package needs ", 0), 0u)
      << error.description;
  // The package itself is in order here, so the code differs from the one for a refusal.
  EXPECT_EQ(error.code, VISPackageArchive::kArchiveErrorCode);
  EXPECT_TRUE(filesBelow(downloads).empty());
}

TEST_F(PackageArchiveTest, NoKeyRefusesEveryPackage) {
  VISError error;
  EXPECT_FALSE(VISPackageArchive::check(good, keys / "absent.pub", &error));
  EXPECT_NE(error.description.find("no Ed25519 update key"), std::string::npos);
}

// Damaged packages (cut short, bytes changed) fail with a text and leave nothing, never crash;
// the archive library may give no text of its own for them.
TEST_F(PackageArchiveTest, DamagedPackagesFailCleanly) {
  const std::string bytes = readFile(good);
  ASSERT_GT(bytes.size(), 200u);
  std::vector<std::string> damaged = {"", "not an archive", std::string(512, '\0')};
  // The step is a 97th of the size, at least 1: a package of 10000 bytes is cut after 1, 104, 207
  // bytes and so on. Starting at 1 avoids repeating the empty file above.
  for (size_t cut = 1; cut < bytes.size(); cut += std::max<size_t>(1, bytes.size() / 97)) {
    damaged.push_back(bytes.substr(0, cut));
  }
  for (size_t at = 0; at < bytes.size(); at += std::max<size_t>(1, bytes.size() / 131)) {
    std::string changed = bytes;
    // Changes one byte by a pattern that depends on its position, so the variants don't all flip
    // the same bits.
    changed[at] = static_cast<char>(changed[at] ^ (0x5A + at));
    damaged.push_back(changed);
  }
  for (size_t i = 0; i < damaged.size(); ++i) {
    writeFile(package, damaged[i]);
    VISError error;
    VISPath mountPoint;
    // A variant that still mounts has to be unmounted before the next one, or its folder would
    // fail the later checks for an empty downloads folder.
    if (VISPackageArchive::mount(package, downloads, keys / "update.pub", &mountPoint, &error)) {
      // A change the gzip layer does not see (its name field, say) may leave a good package.
      EXPECT_TRUE(VISPackageArchive::unmount(mountPoint));
      continue;
    }
    EXPECT_FALSE(error.description.empty()) << "variant " << i;
    EXPECT_TRUE(filesBelow(downloads).empty()) << "variant " << i;
  }
}

}  // namespace
