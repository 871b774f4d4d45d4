/*
 * Checks the format of a log line through the static formatter, then what loggers do with real
 * files. The stamp tests fix the time zone through TZ and pass a set date; the others use the
 * current time and cut the stamp off with afterDate. The file tests share a temporary home, write
 * entries and read the log back as lines. They cover parent chains, files that vanish or are
 * replaced between entries, writes that fail, and several threads writing at once.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "foundation/FoundationTestSupport.h"
#include "foundation/VISApplicationWrapper.h"
#include "foundation/VISFileIOWrapper.h"
#include "foundation/VISLogger.h"
#include "support/VISPrintedParamName.h"

namespace {

using namespace std::chrono;

// 14:07:09.123 on 5 March 2026 in a zone one hour east of GMT.
system_clock::time_point exampleDate() {
  // This is 13:07:09.123 GMT. The zone "CET-1" shows it as 14:07:09.123, because POSIX zone
  // strings count hours west of GMT and a minus sign therefore means east.
  return sys_days{year{2026} / 3 / 5} + hours(13) + minutes(7) + seconds(9) + milliseconds(123);
}

// The part of a line after the time stamp's tab: "<37 identifier>\t<tabs><message>\n".
std::string afterDate(const std::string& line) {
  // The stamp holds no tab itself, so the first one ends it. In a line without a tab, npos + 1
  // wraps to 0 and the whole line comes back.
  return line.substr(line.find('\t') + 1);
}

TEST(LoggerFormat, MatchesTheExampleLineByteForByte) {
  ScopedEnvironment zone("TZ", "CET-1");
  std::string line = VISLogger::formatMessage(
      std::nullopt, 1, std::string("Set default configuration settings"), exampleDate());
  // The identifier column is 37 wide: the 16 characters of "Main Application" leave 21 blanks, 10
  // before and 11 after. Of the two tabs, one closes the column and one is the indentation of 1.
  EXPECT_EQ(line, "Mac     - 2026-03-05 14:07:09.123 +0100 \t" + std::string(10, ' ') +
                      "Main Application" + std::string(11, ' ') +
                      "\t\tSet default configuration settings\n");
}

struct ZoneCase {
  // The sign is the reverse of the one in the stamp: "IST-5:30" is written as +0530.
  const char* posixZone;
  // Ends with the blank that stands before the tab.
  const char* expectedStamp;
};

// Readable test names and failure texts instead of the struct's bytes.
void PrintTo(const ZoneCase& c, std::ostream* out) {
  *out << c.posixZone;
}

class LoggerZone : public testing::TestWithParam<ZoneCase> {};

TEST_P(LoggerZone, WritesLocalTimeWithNumericOffset) {
  ScopedEnvironment zone("TZ", GetParam().posixZone);
  std::string line = VISLogger::formatMessage(std::nullopt, 0, std::string("x"), exampleDate());
  EXPECT_EQ(line.substr(0, line.find('\t')), std::string("Mac     - ") + GetParam().expectedStamp);
}

// Besides whole hours, the offsets include half and three-quarter hours: 13:07 GMT becomes 18:52
// at +0545 and 09:37 at -0330. This shows that the minutes of an offset reach both the clock time
// and the printed offset, for either sign.
INSTANTIATE_TEST_SUITE_P(Zones, LoggerZone,
                         testing::Values(ZoneCase{"UTC0", "2026-03-05 13:07:09.123 +0000 "},
                                         ZoneCase{"EST5", "2026-03-05 08:07:09.123 -0500 "},
                                         ZoneCase{"IST-5:30", "2026-03-05 18:37:09.123 +0530 "},
                                         ZoneCase{"NPT-5:45", "2026-03-05 18:52:09.123 +0545 "},
                                         // Crossing midnight backwards changes the date too.
                                         ZoneCase{"HST10", "2026-03-05 03:07:09.123 -1000 "},
                                         ZoneCase{"NST3:30", "2026-03-05 09:37:09.123 -0330 "}),
                         vistest::VISPrintedParamName());

TEST(LoggerFormat, PadsMillisecondsToThreeDigits) {
  ScopedEnvironment zone("TZ", "UTC0");
  // Month, day, hour, minute and second are all below ten as well, so a missing leading zero would
  // show in any of them.
  auto date = sys_days{year{2026} / 1 / 2} + hours(3) + minutes(4) + seconds(5) + milliseconds(7);
  std::string line = VISLogger::formatMessage(std::nullopt, 0, std::string("x"), date);
  EXPECT_EQ(line.substr(0, line.find('\t')), "Mac     - 2026-01-02 03:04:05.007 +0000 ");
}

struct ColumnCase {
  // Without an identifier the column reads "Main Application".
  std::optional<std::string> identifier;
  // Number of tabs after the one that closes the column. A negative value counts as 0, so -4
  // leaves just the closing tab.
  long indentation;
  // Without a message the line simply ends after its tabs.
  std::optional<std::string> message;
  std::string expected;  // everything after the time stamp's tab
};

void PrintTo(const ColumnCase& c, std::ostream* out) {
  // The texts as they stand: the test name must stay on one line.
  *out << (c.identifier ? "\"" + *c.identifier + "\"" : "none") << " indentation " << c.indentation
       << " " << (c.message ? "\"" + *c.message + "\"" : "none");
}

class LoggerColumns : public testing::TestWithParam<ColumnCase> {};

// The current time will do here, because the comparison starts behind the stamp.
TEST_P(LoggerColumns, CentresIdentifierAndIndents) {
  const ColumnCase& c = GetParam();
  std::string line =
      VISLogger::formatMessage(c.identifier, c.indentation, c.message, system_clock::now());
  EXPECT_EQ(afterDate(line), c.expected);
}

const std::string kJobId = "0F8FAD5B-D9CB-469F-A165-70867728950E";  // 36 characters

// The blanks are 37 minus the length, halved, and an odd one goes behind: 15 characters leave 22,
// so 11 on each side. "Überprüfung" has 11 characters but 13 bytes in UTF-8; counting bytes would
// give 12 blanks on each side instead of 13.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoggerColumns,
    testing::Values(
        ColumnCase{std::nullopt, 1, "m",
                   std::string(10, ' ') + "Main Application" + std::string(11, ' ') + "\t\tm\n"},
        // A job's id of 36 characters: no blank before, one after.
        ColumnCase{kJobId, 1, "m", kJobId + " \t\tm\n"},
        // 40 characters are cut to their first 37.
        ColumnCase{std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789WXYZ"), 0, "m",
                   "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789W\tm\n"},
        ColumnCase{std::string("Web Service (1)"), 3, "m",
                   std::string(11, ' ') + "Web Service (1)" + std::string(11, ' ') + "\t\t\t\tm\n"},
        ColumnCase{std::nullopt, -4, "m",
                   std::string(10, ' ') + "Main Application" + std::string(11, ' ') + "\tm\n"},
        ColumnCase{std::string(37, 'x'), 2, std::nullopt, std::string(37, 'x') + "\t\t\t\n"},
        // The column counts characters, not bytes.
        ColumnCase{std::string("Überprüfung"), 0, "m",
                   std::string(13, ' ') + "Überprüfung" + std::string(13, ' ') + "\tm\n"}),
    vistest::VISPrintedParamName());

struct EscapeCase {
  // Serves as the printed test name, since the texts themselves hold control characters.
  const char* name;
  // A std::string because one case holds a NUL, at which a plain C string would end.
  std::string text;
  std::string escaped;
};

void PrintTo(const EscapeCase& c, std::ostream* out) {
  *out << c.name;
}

class LoggerEscapes : public testing::TestWithParam<EscapeCase> {};

TEST_P(LoggerEscapes, OneEntryIsOneLine) {
  const EscapeCase& c = GetParam();
  EXPECT_EQ(VISLogger::escapeControlCharacters(c.text), c.escaped);
  // The same text goes in as identifier and as message, so a line break that got through by either
  // way would be caught.
  std::string line = VISLogger::formatMessage(c.text, 1, c.text, system_clock::now());
  // find gives the first line feed; if that is the last character, there is no other.
  EXPECT_EQ(line.find('\n'), line.size() - 1) << "a line feed only at the end";
  EXPECT_EQ(line.find('\r'), std::string::npos);
  // The two tabs are the closing one and the indentation of 1, so the escaped message must follow
  // them whole and uncut.
  EXPECT_NE(line.find("\t\t" + c.escaped + "\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LoggerEscapes,
    testing::Values(
        EscapeCase{"Plain", "report.docx", "report.docx"},
        EscapeCase{"LineBreaks", "a\nb\r\nc", "a\\nb\\r\\nc"},
        // A forged entry stays inside the entry that carries it.
        EscapeCase{"ForgedLine", "x.txt\nMac     - 2026-01-01 00:00:00.000 +0000 \tforged",
                   "x.txt\\nMac     - 2026-01-01 00:00:00.000 +0000 \\tforged"},
        EscapeCase{"TerminalEscape", "\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
        EscapeCase{"NulAndDel", std::string("a\0b\x7f", 4), "a\\x00b\\x7f"},
        EscapeCase{"C1AndLineSeparators", "a\u0085b\u009bc\u2028d\u2029",
                   "a\\u0085b\\u009bc\\u2028d\\u2029"},
        EscapeCase{"BytesThatAreNoUTF8", "a\xff\xc3", "a\\xff\\xc3"},
        EscapeCase{"OtherScriptsStay", "Überprüfung – 履歴書 😀", "Überprüfung – 履歴書 😀"}),
    vistest::VISPrintedParamName());

TEST(LoggerFormat, EscapesTheIdentifierBeforeCentringIt) {
  std::string line =
      VISLogger::formatMessage(std::string("job\n1"), 0, std::string("m"), system_clock::now());
  // Escaping turns the 5 characters of the identifier into 6, which leave 31 blanks: 15 before and
  // 16 after. Centring first would have reckoned with 32.
  EXPECT_EQ(afterDate(line), std::string(15, ' ') + "job\\n1" + std::string(16, ' ') + "\tm\n");
}

class LoggerFiles : public testing::Test {
 protected:
  // Comes before the application wrapper, so the folders are looked up with the environment
  // already redirected. Loggers made inside a test are gone before the home is.
  TemporaryHome home;
  std::shared_ptr<VISApplicationWrapper> application = std::make_shared<VISApplicationWrapper>();
  VISPath logsPath() const { return *application->logsPath(); }
};

TEST_F(LoggerFiles, DefaultLoggerWritesLogTxtInTheLogsFolder) {
  VISLogger logger;
  EXPECT_EQ(logger.logPath(), home.supportPath() / "Logs" / "log.txt");
  EXPECT_FALSE(std::filesystem::exists(home.supportPath())) << "no file before the first entry";
  logger.writeLogEntry("HOUSEKEEPING", 0);
  logger.writeLogEntry("second", 2);
  std::vector<std::string> lines = splitLines(readFile(home.supportPath() / "Logs" / "log.txt"));
  ASSERT_EQ(lines.size(), 2u);
  // splitLines has taken off the line feed, so the expected text ends with the message.
  EXPECT_EQ(afterDate(lines[0]),
            std::string(10, ' ') + "Main Application" + std::string(11, ' ') + "\tHOUSEKEEPING");
  EXPECT_EQ(afterDate(lines[1]),
            std::string(10, ' ') + "Main Application" + std::string(11, ' ') + "\t\t\tsecond");
}

// An entry of the job goes to its own file and to its parent's, while an entry of the parent stays
// out of the job's file.
TEST_F(LoggerFiles, JobLoggerWritesBothFilesUnderTheJobId) {
  auto main = std::make_shared<VISLogger>(std::nullopt, logsPath() / "log.txt", application);
  // The test makes none of the folders on this path, so reading the file back works only if they
  // are made along the way.
  VISPath jobLog = *application->jobsPath() / kJobId / "joblog.txt";
  std::shared_ptr<VISLogging> job = main->createLog(kJobId, jobLog, application);
  ASSERT_EQ(job->parentLog(), main);
  main->writeLogEntry("main entry", 1);
  job->writeLogEntry("job entry", 1);

  std::vector<std::string> mainLines = splitLines(readFile(logsPath() / "log.txt"));
  std::vector<std::string> jobLines = splitLines(readFile(jobLog));
  ASSERT_EQ(mainLines.size(), 2u);
  ASSERT_EQ(jobLines.size(), 1u);
  // The parent writes the entry under the job's id, not under "Main Application", so the shared
  // log still tells which job it came from.
  EXPECT_EQ(afterDate(mainLines[1]), kJobId + " \t\tjob entry");
  EXPECT_EQ(afterDate(jobLines[0]), kJobId + " \t\tjob entry");
}

TEST_F(LoggerFiles, EntryClimbsTheWholeChain) {
  auto root = std::make_shared<VISLogger>(std::nullopt, logsPath() / "root.txt", application);
  auto middle = root->createLog("middle", logsPath() / "middle.txt", application);
  auto leaf = middle->createLog("leaf", logsPath() / "leaf.txt", application);
  leaf->writeLogEntry("x", 0);
  for (const char* name : {"root.txt", "middle.txt", "leaf.txt"}) {
    std::vector<std::string> lines = splitLines(readFile(logsPath() / name));
    ASSERT_EQ(lines.size(), 1u) << name;
    // The message is just "x", so "leaf" can only come from the identifier column: each ancestor
    // keeps the identifier of the logger that was called.
    EXPECT_NE(lines[0].find("leaf"), std::string::npos) << name;
  }
}

TEST_F(LoggerFiles, LoggerThatIsItsOwnParentWritesOnce) {
  auto logger = std::make_shared<VISLogger>(std::nullopt, logsPath() / "log.txt", application);
  // Handing entries on to the parent without a check would never end here, and a strong pointer to
  // itself would keep the logger from ever being freed.
  logger->setParentLog(logger);
  logger->writeLogEntry("once", 1);
  EXPECT_EQ(splitLines(readFile(logsPath() / "log.txt")).size(), 1u);
  // A weak pointer watches the logger without keeping it alive, so it expires exactly when the
  // last strong one goes.
  std::weak_ptr<VISLogger> weak = logger;
  logger.reset();
  EXPECT_TRUE(weak.expired()) << "a self-parent must not keep the logger alive";
}

TEST_F(LoggerFiles, RecreatesTheLogsFolderDeletedWhileRunning) {
  VISLogger logger(std::nullopt, logsPath() / "log.txt", application);
  logger.writeLogEntry("before", 1);
  // On Linux a deleted file can still be written through an open descriptor without any error, so
  // a logger that trusted its open file would lose the next entry.
  std::filesystem::remove_all(logsPath());
  logger.writeLogEntry("after", 1);
  std::vector<std::string> lines = splitLines(readFile(logsPath() / "log.txt"));
  // Only "after" is left; "before" went with the folder.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("\t\tafter"), std::string::npos);
}

TEST_F(LoggerFiles, UnwritableLogIsDroppedSilentlyAndRetried) {
  // A file where the logs folder should be: the folder cannot be made.
  writeFile(home.supportPath() / "Logs", "in the way");
  VISLogger logger(std::nullopt, logsPath() / "log.txt", application);
  EXPECT_NO_THROW(logger.writeLogEntry("dropped", 1));
  std::filesystem::remove(home.supportPath() / "Logs");
  logger.writeLogEntry("written", 1);
  std::vector<std::string> lines = splitLines(readFile(logsPath() / "log.txt"));
  // The dropped entry is not saved up for later: once the way is clear, only the new one is
  // written.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("written"), std::string::npos);
}

// How many of this process's open files are `path` (the log file kept open between entries).
int openDescriptorsOf(const VISPath& path) {
  int count = 0;
  std::error_code code;
  // Each entry here is a symbolic link to an open file. The error-code overloads keep a descriptor
  // that closes meanwhile from throwing, and a link that cannot be read gives an empty path and is
  // not counted. A deleted file has " (deleted)" added to its name, so it does not match either.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", code)) {
    std::error_code linkCode;
    if (std::filesystem::read_symlink(entry.path(), linkCode) == path) ++count;
  }
  return count;
}

TEST_F(LoggerFiles, KeepsItsFileOpenBetweenEntries) {
  VISPath path = logsPath() / "log.txt";
  {
    VISLogger logger(std::nullopt, path, application);
    logger.writeLogEntry("one", 1);
    logger.writeLogEntry("two", 1);
    // Zero would mean that the file is closed after each entry, two that a second descriptor was
    // left open.
    EXPECT_EQ(openDescriptorsOf(path), 1);
  }
  EXPECT_EQ(openDescriptorsOf(path), 0) << "closed with its logger";
}

// What happens to the log file between two entries.
struct MidRunCase {
  const char* name;
  // A plain function pointer is enough: the lambdas below capture nothing and get the logs folder
  // as their argument.
  void (*change)(const VISPath& logs);
};

void PrintTo(const MidRunCase& c, std::ostream* out) {
  *out << c.name;
}

// Adds the parameter through WithParamInterface because LoggerFiles already derives from
// testing::Test; TestWithParam would bring in that base a second time.
class LoggerFileChanges : public LoggerFiles, public testing::WithParamInterface<MidRunCase> {};

TEST_P(LoggerFileChanges, EveryLaterEntryReachesTheFileAtItsPath) {
  VISLogger logger(std::nullopt, logsPath() / "log.txt", application);
  // Repeated, so that the logger also has to notice a change to a file it reopened itself.
  for (int round = 0; round < 3; ++round) {
    logger.writeLogEntry("before " + std::to_string(round), 1);
    GetParam().change(logsPath());
    logger.writeLogEntry("after " + std::to_string(round), 1);
    // A second entry after the change shows that the reopened file goes on being used and is not
    // emptied again.
    logger.writeLogEntry("and again " + std::to_string(round), 1);
    std::vector<std::string> lines = splitLines(readFile(logsPath() / "log.txt"));
    // Only the last two lines are compared, as the rest depends on the change: a deleted file
    // holds two lines in the end, a replaced one also its "replaced" line.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(lines[lines.size() - 2].find("\t\tafter " + std::to_string(round)),
              std::string::npos);
    EXPECT_NE(lines.back().find("\t\tand again " + std::to_string(round)), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, LoggerFileChanges,
    testing::Values(MidRunCase{"FileDeleted",
                               [](const VISPath& logs) {
                                 std::filesystem::remove(logs / "log.txt");
                               }},
                    MidRunCase{"LogsFolderDeleted",
                               [](const VISPath& logs) { std::filesystem::remove_all(logs); }},
                    MidRunCase{"FileMovedAway",
                               [](const VISPath& logs) {
                                 // The open descriptor follows the renamed file, so writing on
                                 // through it would fill log.old.txt. From the second round on,
                                 // the rename replaces the old log.old.txt.
                                 std::filesystem::rename(logs / "log.txt", logs / "log.old.txt");
                               }},
                    MidRunCase{"FileReplaced",
                               [](const VISPath& logs) {
                                 // Written under another name and then renamed over the log, so
                                 // the path exists throughout but leads to a different file.
                                 // Checking only that the path exists would not notice this.
                                 writeFile(logs / "new.txt", "replaced\n");
                                 std::filesystem::rename(logs / "new.txt", logs / "log.txt");
                               }}),
    vistest::VISPrintedParamName());

TEST_F(LoggerFiles, KeepsEveryLineWhenItsFileIsDeletedWhileWriting) {
  VISLogger logger(std::nullopt, logsPath() / "log.txt", application);
  const int kEntries = 3000;
  // Tells the deleting thread how far the writer has got, so that the deletions fall among the
  // writes.
  std::atomic<int> written{0};
  std::thread writer([&] {
    for (int i = 0; i < kEntries; ++i) {
      logger.writeLogEntry("entry " + std::to_string(i), 1);
      written = i + 1;
    }
  });
  // Delete the file, then the whole folder, while the writer goes on.
  for (int i = 0; i < 6; ++i) {
    // Lets about 100 more entries through before each deletion. The cap at kEntries ends the wait
    // if the writer has already finished.
    int seen = written.load();
    while (written.load() < std::min(kEntries, seen + 100)) std::this_thread::yield();
    // Takes turns: rounds 0, 2 and 4 delete the file, rounds 1, 3 and 5 the whole folder.
    if (i % 2 == 0) {
      std::filesystem::remove(logsPath() / "log.txt");
    } else {
      std::filesystem::remove_all(logsPath());
    }
  }
  writer.join();
  // Written after the last deletion for certain, so the file exists even if the writer had
  // finished before it.
  logger.writeLogEntry("entry " + std::to_string(kEntries), 1);
  // What the file holds now is an unbroken run up to the last entry: nothing written after the
  // last deletion went missing.
  std::vector<std::string> lines = splitLines(readFile(logsPath() / "log.txt"));
  ASSERT_FALSE(lines.empty());
  // Entries 0 to 3000 make 3001 in all, and the file must hold the last of them. With 500 lines
  // left, the first has to be entry 2501.
  int expected = kEntries + 1 - static_cast<int>(lines.size());
  for (const std::string& line : lines) {
    // The message holds no tab, so it starts right after the last one in the line.
    ASSERT_EQ(line.substr(line.rfind('\t') + 1), "entry " + std::to_string(expected)) << line;
    ++expected;
  }
}

TEST_F(LoggerFiles, AFifoInPlaceOfTheFileNeitherBlocksNorTakesTheLines) {
  std::filesystem::create_directories(logsPath());
  ASSERT_EQ(mkfifo((logsPath() / "log.txt").c_str(), 0600), 0);
  VISLogger logger(std::nullopt, logsPath() / "log.txt", application);
  // Nobody reads from the FIFO, so an ordinary open for writing would block here for ever.
  logger.writeLogEntry("dropped", 1);
  std::filesystem::remove(logsPath() / "log.txt");
  logger.writeLogEntry("written", 1);
  std::vector<std::string> lines = splitLines(readFile(logsPath() / "log.txt"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("written"), std::string::npos);
}

// A file wrapper that fails in the worst way: by throwing.
class ThrowingFiles : public VISFileIOWrapper {
 public:
  // Throws instead of returning false, so the logger cannot rely on the return value alone to
  // learn of a failed write.
  bool append(const std::string&, const VISPath&, VISError* = nullptr) override {
    throw std::runtime_error("disk gone");
  }
};

TEST_F(LoggerFiles, ThrowingFileWrapperNeverReachesTheCaller) {
  auto main = std::make_shared<VISLogger>(std::nullopt, logsPath() / "log.txt", application,
                                          std::make_shared<ThrowingFiles>());
  std::shared_ptr<VISLogging> job = main->createLog(kJobId, logsPath() / "joblog.txt", application);
  EXPECT_NO_THROW(main->writeLogEntry("dropped", 1));
  // This entry also climbs to the parent, whose wrapper throws again; that must not come back
  // through the child.
  EXPECT_NO_THROW(job->writeLogEntry("kept in the job's own file", 1));
  // The child has a wrapper of its own, so the parent's failure does not cost it its line.
  EXPECT_EQ(splitLines(readFile(logsPath() / "joblog.txt")).size(), 1u);
}

TEST_F(LoggerFiles, EveryLoggerHasItsOwnFileWrapper) {
  auto main = std::make_shared<VISLogger>(std::nullopt, logsPath() / "log.txt", application);
  // createLog returns the logging interface, while fileIO belongs to the class. The cast is
  // unchecked and relies on the child being a VISLogger.
  auto job = std::static_pointer_cast<VISLogger>(
      main->createLog(kJobId, logsPath() / "joblog.txt", application));
  // Checked first, because a null pointer on one side would also count as different below.
  ASSERT_TRUE(main->fileIO() && job->fileIO());
  EXPECT_NE(main->fileIO(), job->fileIO());
}

TEST_F(LoggerFiles, AlignedListPadsKeysToTheLongestPlusTwo) {
  VISLogger logger(std::nullopt, logsPath() / "log.txt", application);
  // The longest key has 4 characters, so values start at column 4 + 2 = 6: "a:" is followed by
  // four blanks, "abcd:" by one. An empty value keeps its padding.
  logger.writeLogEntries({{"a", "1"}, {"abcd", "2"}, {"ab", ""}}, 2);
  std::vector<std::string> lines = splitLines(readFile(logsPath() / "log.txt"));
  ASSERT_EQ(lines.size(), 3u);
  const std::string column = std::string(10, ' ') + "Main Application" + std::string(11, ' ');
  EXPECT_EQ(afterDate(lines[0]), column + "\t\t\ta:    1");
  EXPECT_EQ(afterDate(lines[1]), column + "\t\t\tabcd: 2");
  EXPECT_EQ(afterDate(lines[2]), column + "\t\t\tab:   ");
}

TEST_F(LoggerFiles, AMultiLineValueOfAnAlignedListStaysOneEntry) {
  VISLogger logger(std::nullopt, logsPath() / "log.txt", application);
  logger.writeLogEntries({{"output", "line 1\nline 2\n"}, {"next", "x"}}, 1);
  std::vector<std::string> lines = splitLines(readFile(logsPath() / "log.txt"));
  ASSERT_EQ(lines.size(), 2u);
  // Both line feeds are escaped, the final one too, so the list gives exactly one line for each
  // pair.
  EXPECT_NE(lines[0].find("output: line 1\\nline 2\\n"), std::string::npos);
}

TEST_F(LoggerFiles, AlignedListOfNothingWritesNothing) {
  VISLogger logger(std::nullopt, logsPath() / "log.txt", application);
  logger.writeLogEntries({}, 1);
  // The file is made by the first entry, so its absence shows that not even an empty line was
  // written.
  EXPECT_FALSE(std::filesystem::exists(logsPath() / "log.txt"));
}

TEST_F(LoggerFiles, LinesOfConcurrentWritersNeverMix) {
  VISLogger logger(std::nullopt, logsPath() / "log.txt", application);
  const int kThreads = 4, kEntries = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Takes t by value, as the loop changes it while the threads are already running.
    threads.emplace_back([&, t] {
      // Each thread repeats a letter of its own, thread 2 for example 'c', so a piece of another
      // thread's line shows up as a foreign letter or a wrong length.
      std::string message(300, static_cast<char>('a' + t));
      for (int i = 0; i < kEntries; ++i) logger.writeLogEntry(message, 1);
    });
  }
  for (auto& thread : threads) thread.join();
  std::vector<std::string> lines = splitLines(readFile(logsPath() / "log.txt"));
  // 4 threads with 200 entries each: exactly 800 lines, so none is lost, split or joined to
  // another.
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kEntries));
  for (const std::string& line : lines) {
    std::string message = line.substr(line.rfind('\t') + 1);
    ASSERT_EQ(message.size(), 300u);
    // npos means that every character equals the first.
    EXPECT_EQ(message.find_first_not_of(message[0]), std::string::npos);
  }
}

TEST(LoggerShared, IsOneInstance) {
  // Made on first use with the folders of that moment: never the real user's.
  TemporaryHome home;
  EXPECT_EQ(VISLogger::sharedInstance(), VISLogger::sharedInstance());
  // Having no identifier, the shared logger writes its entries under "Main Application".
  EXPECT_FALSE(VISLogger::sharedInstance()->identifier().has_value());
}

}  // namespace
