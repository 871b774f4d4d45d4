#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <functional>
#include <optional>

#include "foundation/FoundationTestSupport.h"
#include "foundation/VISFileIOWrapper.h"
#include "support/VISPrintedParamName.h"

namespace {

namespace fs = std::filesystem;

class FileIOWrapperTest : public testing::Test {
 protected:
  TemporaryFolder folder;
  VISFileIOWrapper files;
  VISPath at(const std::string& relative) const { return folder.path() / relative; }
};

// A file-size limit makes a write or copy fail half-way, whatever rights the test runs with.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = old_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, oldHandler_);
  }

 private:
  struct rlimit old_ {};
  sighandler_t oldHandler_;
};

// A writable folder on another file system than the temporary folder, if the machine has one.
std::optional<VISPath> otherFileSystem(const VISPath& here) {
  const VISPath memory = "/dev/shm";
  struct stat mine = {};
  struct stat theirs = {};
  if (::stat(memory.c_str(), &theirs) != 0 || ::access(memory.c_str(), W_OK) != 0 ||
      ::stat(here.c_str(), &mine) != 0 || mine.st_dev == theirs.st_dev) {
    return std::nullopt;
  }
  return memory / ("vis-fa-move-" + std::to_string(::getpid()));
}

// Every operation that takes a path refuses an empty one before doing anything.
TEST_F(FileIOWrapperTest, EmptyPathIsRefusedByEveryOperation) {
  std::vector<std::string> list;
  VISData data;
  VISPath renamed;
  std::vector<std::pair<const char*, std::function<bool(VISError*)>>> operations = {
      {"append", [&](VISError* e) { return files.append("x", "", e); }},
      {"copy source", [&](VISError* e) { return files.copyItem("", at("b"), e); }},
      {"copy destination", [&](VISError* e) { return files.copyItem(at("a"), "", e); }},
      {"create", [&](VISError* e) { return files.createDirectoryAtPath("", e); }},
      {"exists", [&](VISError* e) { return files.directoryExistsAtPath("", e); }},
      {"move source", [&](VISError* e) { return files.moveItem("", at("b"), e); }},
      {"move destination", [&](VISError* e) { return files.moveItem(at("a"), "", e); }},
      {"read", [&](VISError* e) { return files.read("", &data, e); }},
      {"remove", [&](VISError* e) { return files.removeItemAtPath("", e); }},
      {"rename", [&](VISError* e) { return files.rename("", "n", &renamed, e); }},
      {"attributes", [&](VISError* e) { return files.setAttributes(0644, "", e); }},
      {"write", [&](VISError* e) { return files.write("x", "", e); }},
  };
  for (auto& [name, operation] : operations) {
    VISError error;
    EXPECT_FALSE(operation(&error)) << name;
    EXPECT_EQ(error, VISError::make(VISError::kAgentDomain, 1002,
                                    "The path must be greater than 0 characters"))
        << name;
    EXPECT_FALSE(operation(nullptr)) << name << " without an error out-parameter";
  }
}

TEST_F(FileIOWrapperTest, AppendCreatesTheFolderChainAndAppends) {
  VISPath file = at("a/b/c/log.txt");
  ASSERT_TRUE(files.append("one\n", file));
  ASSERT_TRUE(files.append("zwei – drei\n", file));
  EXPECT_EQ(readFile(file), "one\nzwei – drei\n");
}

TEST_F(FileIOWrapperTest, AppendFailsWhenAFileBlocksTheFolder) {
  writeFile(at("blocker"), "x");
  VISError error;
  EXPECT_FALSE(files.append("x", at("blocker/log.txt"), &error));
  EXPECT_EQ(error.domain, VISError::kPosixDomain);
}

TEST_F(FileIOWrapperTest, AppendToAFolderReportsWhyItFailed) {
  fs::create_directories(at("logs.txt"));
  VISError error;
  EXPECT_FALSE(files.append("x", at("logs.txt"), &error));
  EXPECT_EQ(error.domain, VISError::kPosixDomain);
  EXPECT_EQ(error.code, EISDIR);
}

TEST_F(FileIOWrapperTest, ListingsNeedAnOutParameter) {
  for (auto list : {&VISFileIOWrapper::contentsOfDirectoryAtPath,
                    &VISFileIOWrapper::subpathsOfDirectoryAtPath}) {
    VISError error;
    EXPECT_FALSE((files.*list)(folder.path(), nullptr, &error));
    EXPECT_EQ(error, VISError::make(VISError::kAgentDomain, 1000, "contents cannot be NULL"));
  }
}

TEST_F(FileIOWrapperTest, ListsDirectEntriesAndAllSubpaths) {
  writeFile(at("a.docx"), "1");
  writeFile(at("x/b.pdf"), "2");
  writeFile(at("x/y/c.txt"), "3");
  std::vector<std::string> direct, all;
  ASSERT_TRUE(files.contentsOfDirectoryAtPath(folder.path(), &direct));
  ASSERT_TRUE(files.subpathsOfDirectoryAtPath(folder.path(), &all));
  std::sort(direct.begin(), direct.end());
  std::sort(all.begin(), all.end());
  EXPECT_EQ(direct, (std::vector<std::string>{"a.docx", "x"}));
  EXPECT_EQ(all, (std::vector<std::string>{"a.docx", "x", "x/b.pdf", "x/y", "x/y/c.txt"}));
}

TEST_F(FileIOWrapperTest, ListingAMissingFolderGivesThePlatformError) {
  std::vector<std::string> list{"stale"};
  VISError error;
  EXPECT_FALSE(files.contentsOfDirectoryAtPath(at("missing"), &list, &error));
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(error.domain, VISError::kPosixDomain);
  EXPECT_EQ(error.code, ENOENT);
}

TEST_F(FileIOWrapperTest, DirectoryExistsOnlyForFolders) {
  writeFile(at("file"), "x");
  fs::create_directory(at("dir"));
  struct Case {
    const char* name;
    bool expected;
  };
  for (Case c : {Case{"dir", true}, Case{"file", false}, Case{"missing", false}}) {
    VISError error;
    EXPECT_EQ(files.directoryExistsAtPath(at(c.name), &error), c.expected) << c.name;
    EXPECT_TRUE(error.empty()) << c.name;
  }
}

TEST_F(FileIOWrapperTest, CreateDirectoryMakesParentsAndAcceptsAnExistingOne) {
  EXPECT_TRUE(files.createDirectoryAtPath(at("p/q/r")));
  EXPECT_TRUE(fs::is_directory(at("p/q/r")));
  EXPECT_TRUE(files.createDirectoryAtPath(at("p/q/r")));
  writeFile(at("f"), "x");
  VISError error;
  EXPECT_FALSE(files.createDirectoryAtPath(at("f"), &error));
  EXPECT_EQ(error.domain, VISError::kPosixDomain);
}

// The usual umask, whatever the test runs with.
class UsualUmask {
 public:
  UsualUmask() : old_(::umask(022)) {}
  ~UsualUmask() { ::umask(old_); }

 private:
  mode_t old_;
};

mode_t modeOf(const VISPath& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// The agent's folders hold downloaded documents, job states and a private key for a while: what
// it makes is the user's alone, and what it finds keeps its mode.
TEST_F(FileIOWrapperTest, NewFoldersAndFilesAreTheUsersAlone) {
  UsualUmask umask;
  fs::create_directory(at("existing"));
  ::chmod(at("existing").c_str(), 0755);
  ASSERT_TRUE(files.createDirectoryAtPath(at("existing/Downloads/UUID")));
  EXPECT_EQ(modeOf(at("existing")), 0755u);
  EXPECT_EQ(modeOf(at("existing/Downloads")), 0700u);
  EXPECT_EQ(modeOf(at("existing/Downloads/UUID")), 0700u);

  ASSERT_TRUE(files.write("key", at("existing/Downloads/UUID/localhost.pfx")));
  EXPECT_EQ(modeOf(at("existing/Downloads/UUID/localhost.pfx")), 0600u);
  writeFile(at("existing/shared.txt"), "old");
  ::chmod(at("existing/shared.txt").c_str(), 0644);
  ASSERT_TRUE(files.write("new", at("existing/shared.txt")));
  EXPECT_EQ(modeOf(at("existing/shared.txt")), 0644u) << "a replaced file keeps its mode";
  ASSERT_TRUE(files.append("line\n", at("Logs/log.txt")));
  EXPECT_EQ(modeOf(at("Logs")), 0700u);
}

TEST_F(FileIOWrapperTest, CopyAndMoveRefuseAnExistingDestination) {
  writeFile(at("a"), "A");
  writeFile(at("b"), "B");
  VISError error;
  EXPECT_FALSE(files.copyItem(at("a"), at("b"), &error));
  EXPECT_EQ(error.code, EEXIST);
  EXPECT_FALSE(files.moveItem(at("a"), at("b"), &error));
  EXPECT_EQ(readFile(at("b")), "B");
}

TEST_F(FileIOWrapperTest, CopiesFoldersAndMovesFiles) {
  writeFile(at("src/x/1.txt"), "1");
  ASSERT_TRUE(files.copyItem(at("src"), at("copy")));
  EXPECT_EQ(readFile(at("copy/x/1.txt")), "1");
  ASSERT_TRUE(files.moveItem(at("copy/x/1.txt"), at("moved.txt")));
  EXPECT_FALSE(fs::exists(at("copy/x/1.txt")));
  EXPECT_EQ(readFile(at("moved.txt")), "1");
  VISError error;
  EXPECT_FALSE(files.moveItem(at("gone"), at("elsewhere"), &error));
  EXPECT_EQ(error.code, ENOENT);
}

// The documents folder and the temporary folder may lie on different file systems; the rename
// then cannot work and the move copies instead.
TEST_F(FileIOWrapperTest, MovesAFolderToAnotherFileSystem) {
  std::optional<VISPath> target = otherFileSystem(folder.path());
  if (!target) GTEST_SKIP() << "no second writable file system";
  writeFile(at("job/sub/doc.docx"), "document");
  fs::remove_all(*target);
  ASSERT_TRUE(files.moveItem(at("job"), *target));
  EXPECT_FALSE(fs::exists(at("job")));
  EXPECT_EQ(readFile(*target / "sub" / "doc.docx"), "document");
  fs::remove_all(*target);
}

TEST_F(FileIOWrapperTest, MoveToAnotherFileSystemThatFailsKeepsTheSourceWhole) {
  std::optional<VISPath> target = otherFileSystem(folder.path());
  if (!target) GTEST_SKIP() << "no second writable file system";
  writeFile(at("job/a.txt"), "a");
  writeFile(at("job/z.docx"), std::string(4096, 'z'));
  fs::remove_all(*target);
  VISError error;
  {
    FileSizeLimit limit(1024);
    EXPECT_FALSE(files.moveItem(at("job"), *target, &error));
  }
  EXPECT_EQ(error.domain, VISError::kPosixDomain);
  EXPECT_FALSE(fs::exists(*target)) << "no partial copy is left behind";
  EXPECT_EQ(readFile(at("job/z.docx")), std::string(4096, 'z'));
  EXPECT_EQ(readFile(at("job/a.txt")), "a");
  fs::remove_all(*target);
}

TEST_F(FileIOWrapperTest, CopyThatFailsHalfWayLeavesNoPartialCopy) {
  writeFile(at("job/a.txt"), "a");
  writeFile(at("job/z.docx"), std::string(4096, 'z'));
  VISError error;
  {
    FileSizeLimit limit(1024);
    EXPECT_FALSE(files.copyItem(at("job"), at("copy"), &error));
  }
  EXPECT_EQ(error.domain, VISError::kPosixDomain);
  EXPECT_FALSE(fs::exists(at("copy")));
  EXPECT_EQ(readFile(at("job/z.docx")), std::string(4096, 'z'));
}

TEST_F(FileIOWrapperTest, ReadGivesTheWholeFileAndRefusesNoData) {
  std::string bytes("a\0b\xff", 4);
  writeFile(at("data"), bytes);
  writeFile(at("empty"), "");
  VISData data;
  ASSERT_TRUE(files.read(at("data"), &data));
  EXPECT_EQ(data, bytes);
  VISError error;
  EXPECT_FALSE(files.read(at("empty"), &data, &error));
  EXPECT_EQ(error, VISError::make(VISError::kAgentDomain, 1002, "No data was read from the path"));
  EXPECT_FALSE(files.read(at("missing"), &data, &error));
  EXPECT_EQ(error.code, ENOENT);
  EXPECT_FALSE(files.read(at("data"), nullptr, &error));
  EXPECT_EQ(error.code, 1000);
}

struct RegularFileCase {
  const char* name;
  std::function<void(const VISPath& file, const VISPath& outside)> make;
  std::string reason;  // the start of the error's text; empty: read
};

void PrintTo(const RegularFileCase& c, std::ostream* out) {
  *out << c.name;
}

class FileIOWrapperRegularFile : public FileIOWrapperTest,
                                 public testing::WithParamInterface<RegularFileCase> {};

constexpr std::size_t kRegularFileLimit = 1024;

// Nothing that is not a plain file of the folder is read, and nothing makes the reader wait.
TEST_P(FileIOWrapperRegularFile, ReadsOnlyAPlainFileOfTheFolder) {
  const RegularFileCase& c = GetParam();
  VISPath jobs = at("Jobs");
  VISPath file = jobs / "job" / "data.json";
  fs::create_directories(file.parent_path());
  writeFile(at("outside.json"), "{}");
  c.make(file, at("outside.json"));
  VISData data("stale");
  VISError error;
  bool read = files.readRegularFile(file, jobs, kRegularFileLimit, &data, &error);
  if (c.reason.empty()) {
    EXPECT_TRUE(read) << error.description;
    EXPECT_EQ(data, "{}");
    return;
  }
  EXPECT_FALSE(read);
  EXPECT_TRUE(data.empty());
  EXPECT_EQ(error.code, 1002);
  EXPECT_EQ(error.description.rfind(c.reason, 0), 0u) << error.description;
  EXPECT_TRUE(fs::exists(fs::symlink_status(file))) << "left where it is";
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, FileIOWrapperRegularFile,
    testing::Values(
        RegularFileCase{"plain file",
                        [](const VISPath& file, const VISPath&) { writeFile(file, "{}"); }, ""},
        RegularFileCase{"link to a file of the folder",
                        [](const VISPath& file, const VISPath&) {
                          writeFile(file.parent_path() / "state", "{}");
                          fs::create_symlink("state", file);
                        },
                        ""},
        RegularFileCase{
            "FIFO",
            [](const VISPath& file, const VISPath&) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
            "Not a regular file: "},
        RegularFileCase{"folder",
                        [](const VISPath& file, const VISPath&) { fs::create_directory(file); },
                        "Not a regular file: "},
        RegularFileCase{
            "link to a device",
            [](const VISPath& file, const VISPath&) { fs::create_symlink("/dev/zero", file); },
            "The file leads out of "},
        RegularFileCase{
            "link to a file outside the folder",
            [](const VISPath& file, const VISPath& outside) { fs::create_symlink(outside, file); },
            "The file leads out of "},
        RegularFileCase{"file over the limit",
                        [](const VISPath& file, const VISPath&) {
                          writeFile(file, "{}" + std::string(kRegularFileLimit, ' '));
                        },
                        "The file is larger than 1024 bytes: "},
        RegularFileCase{"empty file",
                        [](const VISPath& file, const VISPath&) { writeFile(file, ""); },
                        "No data was read from the path"}),
    [](const testing::TestParamInfo<RegularFileCase>& info) {
      std::string name;
      for (char c : std::string(info.param.name)) name += std::isalnum(c) ? c : '_';
      return name;
    });

TEST_F(FileIOWrapperTest, RegularFileAtTheLimitIsRead) {
  writeFile(at("f"), std::string(kRegularFileLimit, 'x'));
  VISData data;
  ASSERT_TRUE(files.readRegularFile(at("f"), folder.path(), kRegularFileLimit, &data));
  EXPECT_EQ(data.size(), kRegularFileLimit);
}

// A file from outside the agent's folders may be linked from anywhere, but it is read only
// when it is a plain file within the limit, and nothing makes the reader wait or grow.
struct LimitedFileCase {
  const char* name;
  std::function<void(const VISPath& file, const VISPath& elsewhere)> make;
  std::optional<std::string> data;  // none: refused with `reason`
  std::string reason;
};

void PrintTo(const LimitedFileCase& c, std::ostream* out) {
  *out << c.name;
}

class FileIOWrapperLimitedFile : public FileIOWrapperTest,
                                 public testing::WithParamInterface<LimitedFileCase> {};

TEST_P(FileIOWrapperLimitedFile, ReadsOnlyAPlainFileWithinTheLimit) {
  const LimitedFileCase& c = GetParam();
  VISPath file = at("config/trusted-servers");
  fs::create_directories(file.parent_path());
  writeFile(at("elsewhere/kept"), "kept");
  c.make(file, at("elsewhere/kept"));
  VISData data("stale");
  VISError error;
  bool read = files.readLimitedFile(file, kRegularFileLimit, &data, &error);
  if (c.data) {
    EXPECT_TRUE(read) << error.description;
    EXPECT_EQ(data, *c.data);
    return;
  }
  EXPECT_FALSE(read);
  EXPECT_TRUE(data.empty());
  EXPECT_EQ(error, VISError::make(VISError::kAgentDomain, 1002, c.reason + file.string()));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, FileIOWrapperLimitedFile,
    testing::Values(
        LimitedFileCase{"plain file",
                        [](const VISPath& file, const VISPath&) { writeFile(file, "text"); },
                        "text", ""},
        LimitedFileCase{"link to a file elsewhere",
                        [](const VISPath& file, const VISPath& elsewhere) {
                          fs::create_symlink(elsewhere, file);
                        },
                        "kept", ""},
        LimitedFileCase{"empty file",
                        [](const VISPath& file, const VISPath&) { writeFile(file, ""); }, "", ""},
        LimitedFileCase{
            "FIFO",
            [](const VISPath& file, const VISPath&) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
            std::nullopt, "Not a regular file: "},
        LimitedFileCase{
            "link to a device",
            [](const VISPath& file, const VISPath&) { fs::create_symlink("/dev/zero", file); },
            std::nullopt, "Not a regular file: "},
        LimitedFileCase{"folder",
                        [](const VISPath& file, const VISPath&) { fs::create_directory(file); },
                        std::nullopt, "Not a regular file: "},
        LimitedFileCase{"file over the limit",
                        [](const VISPath& file, const VISPath&) {
                          writeFile(file, std::string(kRegularFileLimit + 1, 'x'));
                        },
                        std::nullopt, "The file is larger than 1024 bytes: "}),
    vistest::VISPrintedParamName());

TEST_F(FileIOWrapperTest, RemovesFilesAndWholeFolders) {
  writeFile(at("dir/sub/f"), "x");
  EXPECT_TRUE(files.removeItemAtPath(at("dir")));
  EXPECT_FALSE(fs::exists(at("dir")));
  VISError error;
  EXPECT_FALSE(files.removeItemAtPath(at("dir"), &error));
  EXPECT_EQ(error.code, ENOENT);
}

struct RenameCase {
  const char* original;
  const char* newName;
  const char* expected;
};

// Readable test names and failure texts instead of the struct's bytes.
void PrintTo(const RenameCase& c, std::ostream* out) {
  *out << testing::PrintToString(c.original) << " to " << testing::PrintToString(c.newName);
}

class FileIOWrapperRename : public FileIOWrapperTest,
                            public testing::WithParamInterface<RenameCase> {};

TEST_P(FileIOWrapperRename, KeepsTheExtension) {
  writeFile(at(GetParam().original), "content");
  VISPath updated;
  ASSERT_TRUE(files.rename(at(GetParam().original), GetParam().newName, &updated));
  EXPECT_EQ(updated, at(GetParam().expected));
  EXPECT_EQ(readFile(updated), "content");
  EXPECT_FALSE(fs::exists(at(GetParam().original)));
}

INSTANTIATE_TEST_SUITE_P(
    Names, FileIOWrapperRename,
    testing::Values(RenameCase{"Report.docx", "Report (ODA-0001)", "Report (ODA-0001).docx"},
                    RenameCase{"archive.tar.gz", "a (ODA-0002)", "a (ODA-0002).gz"},
                    RenameCase{"README", "README (ODA-0003)", "README (ODA-0003)"}),
    vistest::VISPrintedParamName());

TEST_F(FileIOWrapperTest, RenameStaysInsideTheFolder) {
  writeFile(at("inner/Report.docx"), "content");
  for (const char* name : {"../escaped", "sub/name", "", ".."}) {
    VISPath updated("unchanged");
    VISError error;
    EXPECT_FALSE(files.rename(at("inner/Report.docx"), name, &updated, &error)) << name;
    EXPECT_EQ(error.code, 1002) << name;
    EXPECT_EQ(updated, VISPath("unchanged"));
  }
  EXPECT_TRUE(fs::exists(at("inner/Report.docx")));
}

TEST_F(FileIOWrapperTest, SetAttributesRefusesNegativeBeforeTouchingTheFile) {
  VISError error;
  EXPECT_FALSE(files.setAttributes(-1, at("missing"), &error));
  EXPECT_EQ(error,
            VISError::make(VISError::kAgentDomain, 1001, "The attributes are less than zero"));
  writeFile(at("f"), "x");
  ASSERT_TRUE(files.setAttributes(0640, at("f")));
  struct stat info {};
  ASSERT_EQ(::stat(at("f").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_FALSE(files.setAttributes(0644, at("missing"), &error));
  EXPECT_EQ(error.code, ENOENT);
}

TEST_F(FileIOWrapperTest, WriteReplacesAtomicallyAndLeavesNoTemporaryFile) {
  VISPath file = at("data.json");
  ASSERT_TRUE(files.write("first", file));
  ASSERT_TRUE(::chmod(file.c_str(), 0600) == 0);
  ASSERT_TRUE(files.write("second", file));
  EXPECT_EQ(readFile(file), "second");
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u) << "the replaced file keeps its permissions";
  std::vector<std::string> names;
  ASSERT_TRUE(files.contentsOfDirectoryAtPath(folder.path(), &names));
  EXPECT_EQ(names, std::vector<std::string>{"data.json"});
}

TEST_F(FileIOWrapperTest, FailedWriteKeepsTheOldFileAndLeavesNoTemporaryFile) {
  VISPath file = at("jobs/data.json");
  writeFile(file, "old");
  VISError error;
  {
    FileSizeLimit limit(8);
    EXPECT_FALSE(files.write(std::string(4096, 'n'), file, &error));
  }
  EXPECT_EQ(error, VISError::make(VISError::kAgentDomain, 1002,
                                  "The writeToFile did not complete successfully"));
  EXPECT_EQ(readFile(file), "old");
  std::vector<std::string> names;
  ASSERT_TRUE(files.contentsOfDirectoryAtPath(at("jobs"), &names));
  EXPECT_EQ(names, std::vector<std::string>{"data.json"});
}

TEST_F(FileIOWrapperTest, FailedRenameIntoPlaceLeavesNoTemporaryFile) {
  // A folder where the file should go makes the final rename fail even for root.
  writeFile(at("target/keep.txt"), "kept");
  VISError error;
  EXPECT_FALSE(files.write("new", at("target"), &error));
  EXPECT_EQ(error.code, 1002);
  EXPECT_EQ(readFile(at("target/keep.txt")), "kept");
  std::vector<std::string> names;
  ASSERT_TRUE(files.contentsOfDirectoryAtPath(folder.path(), &names));
  EXPECT_EQ(names, std::vector<std::string>{"target"});
}

// The longest name a folder takes is 255 bytes; the temporary name must not be what fails.
TEST_F(FileIOWrapperTest, WriteTakesAnyNameTheFolderTakes) {
  for (std::size_t length : {std::size_t{245}, std::size_t{255}}) {
    SCOPED_TRACE(length);
    VISPath file = at(std::string(length - 5, 'n') + ".docx");
    VISError error;
    ASSERT_TRUE(files.write("content", file, &error)) << error.description;
    ASSERT_TRUE(files.write("replaced", file, &error)) << error.description;
    EXPECT_EQ(readFile(file), "replaced");
    std::vector<std::string> names;
    ASSERT_TRUE(files.contentsOfDirectoryAtPath(folder.path(), &names));
    EXPECT_EQ(names, std::vector<std::string>{file.filename().string()});
    fs::remove(file);
  }
}

TEST_F(FileIOWrapperTest, WriteToAMissingFolderFails) {
  VISError error;
  EXPECT_FALSE(files.write("x", at("missing/data.json"), &error));
  EXPECT_EQ(error.code, 1002);
}

TEST_F(FileIOWrapperTest, ProfileSearchFindsEveryFolderHoldingACertificateDatabase) {
  writeFile(at("firefox/direct/cert9.db"), "");
  writeFile(at("firefox/Profiles/abc.default/cert8.db"), "");
  writeFile(at("firefox/Profiles/deep/a/b/cert9.db"), "");
  writeFile(at("firefox/Profiles/other/key4.db"), "");
  writeFile(at("firefox/Profiles/other/cert7.db"), "");
  writeFile(at("firefox/cert9.db.bak"), "");
  // A folder named like the database is no database.
  fs::create_directories(at("firefox/Profiles/fake/cert9.db"));
  fs::create_symlink(at("firefox"), at("firefox/Profiles/loop"));
  // A profile kept elsewhere and linked into the profiles folder is found under the link; the
  // walk does not descend through it, so the profile inside it is not listed twice.
  writeFile(at("elsewhere/kept/cert9.db"), "");
  writeFile(at("elsewhere/kept/inner/cert9.db"), "");
  fs::create_symlink(at("elsewhere/kept"), at("firefox/Profiles/linked"));
  std::vector<std::string> found =
      files.getProfileDirectoriesForMozillaInstalledAt(at("firefox").string());
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{at("firefox/Profiles/abc.default").string(),
                                             at("firefox/Profiles/deep/a/b").string(),
                                             at("firefox/Profiles/linked").string(),
                                             at("firefox/direct").string()}));
}

TEST_F(FileIOWrapperTest, ProfileSearchOfAMissingFolderIsEmpty) {
  EXPECT_TRUE(files.getProfileDirectoriesForMozillaInstalledAt(at("missing").string()).empty());
  EXPECT_TRUE(files.getProfileDirectoriesForMozillaInstalledAt("").empty());
}

}  // namespace
