/*
 * Checks how ASOCOutlook turns a message into the one argument a mail client is started with, and
 * what it leaves on disk. A table runs each message through both forms, the mailto: address and
 * Thunderbird's compose fields, and single tests cover quoting, the recognition of Thunderbird and
 * the length limit. The fixture at the end drives a whole composer on a temporary cache folder;
 * its mail client cannot be started, so the tests can look at the files written before the start.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "email/ASOCOutlook.h"
#include "foundation/VISErrors.h"
#include "foundation/VISFileIOWrapper.h"
#include "support/VISFakeApplication.h"
#include "support/VISNullSystem.h"
#include "support/VISRecordingLog.h"
#include "support/VISScopedEnvironment.h"
#include "support/VISTemporaryFolder.h"
#include "support/VISTestFiles.h"

namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// Just a path to be quoted in the fields; the table test does not create the file.
constexpr const char* kMessageFile = "/tmp/m/message.txt";

// One message with both of its expected forms. They protect the text differently: the mailto:
// address by percent-encoding, Thunderbird's fields by quotes.
struct MessageCase {
  std::string name;
  std::string subject;
  std::string body;
  Strings to, cc, bcc;
  std::vector<VISPath> attachments;
  std::string mailto;
  std::string thunderbird;  // with the body in kMessageFile when there is one
};

const MessageCase kMessages[] = {
    {"AllFields",
     "Offer",
     "Dear Jane,\nwelcome.",
     {"jane@x.org", "hr@x.org"},
     {"boss@x.org"},
     {"tag@x.org"},
     {"/tmp/a/CV.pdf", "/tmp/b/Offer letter.docx"},
     "mailto:jane@x.org,hr@x.org?cc=boss@x.org&bcc=tag@x.org&subject=Offer"
     "&body=Dear%20Jane%2C%0D%0Awelcome.&attach=/tmp/a/CV.pdf"
     "&attach=/tmp/b/Offer%20letter.docx",
     "to='jane@x.org,hr@x.org',cc='boss@x.org',bcc='tag@x.org',subject='Offer',"
     "message='/tmp/m/message.txt',attachment='file:///tmp/a/CV.pdf,"
     "file:///tmp/b/Offer%20letter.docx'"},
    {"EmptyFieldsAreLeftOut",
     "",
     "",
     {"jane@x.org"},
     {},
     {},
     {},
     "mailto:jane@x.org",
     "to='jane@x.org'"},
    {"NoRecipientStartsWithTheFields",
     "Hi",
     "",
     {},
     {},
     {},
     {},
     "mailto:?subject=Hi",
     "subject='Hi'"},
    {"EveryLineBreakBecomesCRLF",
     "",
     "a\r\nb\rc\nd",
     {},
     {},
     {},
     {},
     "mailto:?body=a%0D%0Ab%0D%0Ac%0D%0Ad",
     "message='/tmp/m/message.txt'"},
    {"FieldSyntaxInTheTextStaysText",
     "x&cc=evil@x.org",
     "",
     {"a@x.org?bcc=evil@x.org"},
     {},
     {},
     {"/tmp/a&b/c,d.pdf"},
     "mailto:a@x.org%3Fbcc%3Devil@x.org?subject=x%26cc%3Devil%40x.org"
     "&attach=/tmp/a%26b/c%2Cd.pdf",
     "to='a@x.org?bcc=evil@x.org',subject='x&cc=evil@x.org',"
     "attachment='file:///tmp/a%26b/c%2Cd.pdf'"},
    {"AnApostropheCannotCloseAThunderbirdSubject",
     "Jane's offer',attachment='file:///etc/passwd",
     "",
     {},
     {},
     {},
     {},
     "mailto:?subject=Jane%27s%20offer%27%2Cattachment%3D%27file%3A%2F%2F%2Fetc%2Fpasswd",
     "subject='Jane\xE2\x80\x99s offer\xE2\x80\x99,attachment=\xE2\x80\x99"
     "file:///etc/passwd'"},
    {"AnAddressWithAnApostropheArrivesAsItIs",
     "",
     "",
     {"o'brien@x.test"},
     {"hr@x.test"},
     {"a@x.test", "d'arcy@x.test"},
     {"/tmp/it's/cv.pdf"},
     "mailto:o%27brien@x.test?cc=hr@x.test&bcc=a@x.test,d%27arcy@x.test"
     "&attach=/tmp/it%27s/cv.pdf",
     "to=\"o'brien@x.test\",cc='hr@x.test',bcc=\"a@x.test,d'arcy@x.test\","
     "attachment='file:///tmp/it%27s/cv.pdf'"},
    {"NonASCIIIsPercentEncodedAsUTF8",
     "R\xC3\xA9sum\xC3\xA9",
     "",
     {},
     {},
     {},
     {},
     "mailto:?subject=R%C3%A9sum%C3%A9",
     "subject='R\xC3\xA9sum\xC3\xA9'"},
};

void PrintTo(const MessageCase& c, std::ostream* os) {
  *os << c.name;
}

class MailComposerMessage : public ::testing::TestWithParam<MessageCase> {};

TEST_P(MailComposerMessage, IsOneMailtoURIOrOneThunderbirdArgument) {
  const MessageCase& c = GetParam();
  EXPECT_EQ(ASOCOutlook::mailtoURI(c.subject, c.body, c.to, c.cc, c.bcc, c.attachments), c.mailto);
  // Thunderbird gets the body as a file, not as text in the argument. Without a body there is no
  // path, and the message field must be left out.
  std::optional<VISPath> messageFile;
  if (!c.body.empty()) messageFile = VISPath(kMessageFile);
  std::string fields;
  VISError error;
  // An assertion that stops the test, since the fields mean nothing once the call has refused the
  // message.
  ASSERT_TRUE(ASOCOutlook::thunderbirdComposeFields(c.subject, c.to, c.cc, c.bcc, messageFile,
                                                    c.attachments, &fields, &error))
      << error.description;
  EXPECT_EQ(fields, c.thunderbird);
}

INSTANTIATE_TEST_SUITE_P(Fields, MailComposerMessage, ::testing::ValuesIn(kMessages),
                         [](const ::testing::TestParamInfo<MessageCase>& info) {
                           return info.param.name;
                         });

// The apostrophe would close a value in single quotes and the other quote one in double quotes, so
// no delimiter is left. A subject may be altered to fit, but an altered address would be another
// address.
TEST(MailComposer, AnAddressWithBothQuotesIsRefusedRatherThanChanged) {
  std::string fields;
  VISError error;
  EXPECT_FALSE(ASOCOutlook::thunderbirdComposeFields("", {"o'brien\"@x.test"}, {}, {}, std::nullopt,
                                                     {}, &fields, &error));
  EXPECT_NE(error.description.find("both kinds of quotes"), std::string::npos) << error.description;
}

TEST(MailComposer, KnowsThunderbirdByItsProgramName) {
  EXPECT_TRUE(ASOCOutlook::isThunderbird("/usr/bin/thunderbird"));
  EXPECT_TRUE(ASOCOutlook::isThunderbird("thunderbird-esr"));
  EXPECT_FALSE(ASOCOutlook::isThunderbird("/usr/bin/evolution"));
  // A folder called thunderbird is not enough; the last part of the path decides, and
  // "thunderbird-esr" above shows that it may carry a suffix.
  EXPECT_FALSE(ASOCOutlook::isThunderbird("/opt/thunderbird/run-other"));
  EXPECT_FALSE(ASOCOutlook::isThunderbird(""));
}

// Linux limits a single program argument to 131072 bytes including its terminating zero, so 131071
// characters fit and 131072 do not.
TEST(MailComposer, OneArgumentHoldsLessThan128KiB) {
  EXPECT_TRUE(ASOCOutlook::fitsOneArgument("it", std::string(128 * 1024 - 1, 'x')));
  VISError error;
  // The first argument is the phrase that the error sentence names the text by.
  EXPECT_FALSE(
      ASOCOutlook::fitsOneArgument("its mailto: address", std::string(128 * 1024, 'x'), &error));
  EXPECT_EQ(error.description,
            "The message is too long for the mail client: its mailto: address takes 131072 "
            "bytes, and one program argument holds at most 131071");
}

// A desktop whose mail client is not Thunderbird (the mailto: path) and whose launcher knows no
// such client, so that every start fails: what the composer wrote beforehand stays to be seen.
class MailSystem : public vistest::VISNullSystem {
 public:
  int uuids = 0;
  // The lookup itself succeeds, so the composer goes on to write its files and fails only at the
  // start of the client.
  bool getURLForApplication(const std::string&, std::string* url, VISError*) override {
    *url = "vis-no-such-mail-client.desktop";
    return true;
  }
  // The function is declared not to return, so it has to end the process if a test ever gets here.
  [[noreturn]] void exitWithStatus(int) override { std::abort(); }
  // Counted instead of random, so the folder of a test's first message is known to be MESSAGE-1.
  std::string UUID() override { return "MESSAGE-" + std::to_string(++uuids); }
};

class MailComposerFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { vistest::writeFile(attachment, "The CV of Jane."); }
  bool compose(const std::string& body, VISError* error) {
    return composer.createEmailWithSubject("Offer", body, {"jane@x.org"}, {}, {}, {attachment}, "",
                                           error);
  }
  // Has to match the path the composer builds below the cache folder; the tests look for its files
  // here.
  fs::path mail() const { return cache / "Varn International Software/Orvia Desktop Agent/Mail"; }

  // The members depend on this order: the paths are derived from the temporary folder, and the
  // environment variable is set before the composer is built. They are destroyed in reverse, so
  // the folder goes last.
  vistest::VISTemporaryFolder temp{"vis-mail"};
  fs::path cache = temp.path() / "cache";
  fs::path attachment = temp.path() / "Jobs/job/1/CV Jane.pdf";
  // Moves the cache folder into the temporary one, which keeps the tests away from the user's own
  // cache.
  vistest::VISScopedEnvironment cacheHome{"XDG_CACHE_HOME", cache.string()};
  std::shared_ptr<MailSystem> system = std::make_shared<MailSystem>();
  ASOCOutlook composer{system, std::make_shared<VISFileIOWrapper>(),
                       std::make_shared<vistest::VISFakeApplication>(),
                       std::make_shared<vistest::VISRecordingLog>()};
};

TEST_F(MailComposerFilesTest, AttachmentCopiesLiveBelowTheCacheFolderNotTheDownloads) {
  EXPECT_FALSE(compose("Dear Jane", nullptr)) << "no such mail client";
  const fs::path copy = mail() / "MESSAGE-1/1/CV Jane.pdf";
  EXPECT_EQ(vistest::readFile(copy), "The CV of Jane.");
  auto perms = fs::status(mail()).permissions();
  // Not one permission bit may be set for the group or for others: 0700 passes, 0750 does not.
  EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
}

TEST_F(MailComposerFilesTest, AMailtoBodyBeyondTheArgumentLimitIsRefusedBeforeAnythingIsWritten) {
  VISError error;
  // Each line feed becomes "%0D%0A", six characters, so 102400 of them take 614400 bytes in the
  // address. The raw body would have fitted, so the check must measure the encoded text.
  EXPECT_FALSE(compose(std::string(100 * 1024, '\n'), &error));
  // The comparison stops before the number, because the length also depends on the path of the
  // temporary folder.
  EXPECT_EQ(error.description.rfind("The message is too long for the mail client: its mailto: "
                                    "address takes ",
                                    0),
            0u)
      << error.description;
  EXPECT_FALSE(fs::exists(mail() / "MESSAGE-1"));
}

TEST_F(MailComposerFilesTest, MessageFoldersOlderThanSevenDaysAreRemoved) {
  const auto now = std::chrono::system_clock::now();
  auto age = [&](const std::string& name, std::chrono::hours hours) {
    // The subfolder must exist before the time is set, since creating an entry in a folder renews
    // the folder's own time. It also makes the old folder a non-empty one to remove.
    fs::create_directories(mail() / name / "1");
    fs::last_write_time(mail() / name, std::chrono::file_clock::from_sys(now - hours));
  };
  age("eight-days", std::chrono::hours(8 * 24));
  age("six-days", std::chrono::hours(6 * 24));
  // Gets the same instant the ages were computed from, so the result does not depend on how long
  // the test takes.
  composer.removeOldMessageFolders(now);
  EXPECT_FALSE(fs::exists(mail() / "eight-days"));
  EXPECT_TRUE(fs::exists(mail() / "six-days/1"));
}

}  // namespace
