/*
 * Feeds small template texts to VISEmailTemplate and compares the subject, body, address lists,
 * attachment ids and silent mode it extracts with a table of expectations. Each row of the table
 * is written to a file in a temporary folder, parsed by file name and read back through the
 * getters. Two further tests stand outside the table: one pins the log lines of the BCC steps in
 * their order, the other feeds a missing file and one that is not UTF-8.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "email/VISEmailTemplate.h"
#include "foundation/VISAutomationManagerNumberCodec.h"
#include "foundation/VISBase64.h"
#include "foundation/VISStringHelpers.h"
#include "support/VISRecordingLog.h"
#include "support/VISTemporaryFolder.h"

namespace {

// "B64ENCODED_" + Base64 of the text's UTF-16LE bytes, as the server writes template texts.
std::string base64Text(const std::string& text, bool keepPadding = true) {
  // "Hi" is the four bytes 48 00 69 00 in UTF-16LE, which gives "SABpAA==", or "SABpAA" once the
  // padding is dropped.
  std::string encoded = VISBase64::encode(VISStringHelpers::utf8ToUTF16LE(text));
  // For "SABpAA==" the last other character is at index 5, so the erase starts at 6. An empty text
  // gives npos, and npos + 1 wraps to 0, which erases nothing.
  if (!keepPadding) encoded.erase(encoded.find_last_not_of('=') + 1);
  return "B64ENCODED_" + encoded;
}

// The codec's result is dropped on purpose with the cast, so an id it refuses is not reported
// here.
std::string encodedId(const std::string& id) {
  std::string encoded;
  (void)VISAutomationManagerNumberCodec::encode(id, &encoded);
  return encoded;
}

using Strings = std::vector<std::string>;

// One template and what must come out of it. Rows are filled by position, so the order of the
// fields matters, and a field a row leaves out is still checked: it must be empty.
struct TemplateCase {
  std::string name;
  std::string file;
  std::string subject{};
  std::string body{};
  Strings recipients{};
  Strings ccs{};
  Strings bccs{};
  std::string finalBCCs{};
  std::vector<int64_t> attachments{};
  std::string silentMode{};
};

// A value stops at the second '=' of its line. That is why "Subject=B64ENCODED_SABpAA==" reaches
// the decoder as "B64ENCODED_SABpAA" and has to decode without its padding. A value that fails to
// decode is expected as an empty string, not as the raw text. The names become test names, so each
// must be unique and made of letters and digits.
const TemplateCase kCases[] = {
    {"KeysIgnoreCaseAndTheLastLineWins", "subject=Hello\nSUBJECT=World\nsUbJeCt", "World"},
    {"ValueEndsAtTheSecondEquals", "Body=a=b", "", "a"},
    {"BlankBeforeTheEqualsMakesAnotherKey", "Subject =Hello\n Body=x", "", ""},
    {"ValuesKeepTheirBlanks", "Subject= Hello \nRecipients= a@x.org ", " Hello ", "", {"a@x.org"}},
    {"LinesWithoutEqualsAndUnknownKeysAreIgnored", "Just text\nColour=blue\n\nSubject=Hi", "Hi"},
    {"Base64SubjectWhosePaddingTheSplitCut", "Subject=" + base64Text("Hi") + "\n", "Hi"},
    {"Base64SubjectWrittenWithoutPadding", "Subject=" + base64Text("Hi", false), "Hi"},
    {"Base64BodyWithTwoLines", "Body=" + base64Text("Line one\r\nLine two"), "",
     "Line one\r\nLine two"},
    {"Base64OfNonLatinText", "Subject=" + base64Text("R\xC3\xA9sum\xC3\xA9 \xE2\x82\xAC"),
     "R\xC3\xA9sum\xC3\xA9 \xE2\x82\xAC"},
    // "Hey" is six bytes in UTF-16: Base64 without padding, so the CR stays in the value.
    {"CarriageReturnEndsBreakBase64AndStayInPlainValues",
     "Subject=" + base64Text("Hey") + "\r\nBody=plain\r\nRecipients=a@x.org\r\n",
     "",
     "plain\r",
     {"a@x.org\r"}},
    {"Base64WithABlankDoesNotDecode", "Subject=B64ENCODED_SAB pAA", ""},
    {"Base64OfAnOddNumberOfBytesDoesNotDecode", "Subject=B64ENCODED_SGV5", ""},
    {"EveryPrefixIsRemovedBeforeDecoding", "Subject=B64ENCODED_SABpAA" + std::string("B64ENCODED_"),
     "Hi"},
    {"TextWithoutThePrefixIsTakenAsItIs", "Subject=SABpAA", "SABpAA"},
    {"AddressesSplitAtSemicolonCommaAndBlank",
     "Recipients=a@x.org; b@x.org,,c@x.org d\nCCs=cc@x.org",
     "",
     "",
     {"a@x.org", "b@x.org", "c@x.org"},
     {"cc@x.org"}},
    {"BothKeywordsAndTheTagback",
     "BCCs=_SILENT_BATCH_;boss@x.org _NO_TAGBACK_\nSilentMode=Loud\nBCCTagback=tag@x.org;",
     "",
     "",
     {},
     {},
     {"boss@x.org", "tag@x.org"},
     "boss@x.org;tag@x.org;",
     {},
     "Silent"},
    {"NoTagbackKeywordStillGetsTheTagback",
     "BCCs=_NO_TAGBACK_\nBCCTagback=t1@x.org;t2@x.org;",
     "",
     "",
     {},
     {},
     {"t1@x.org", "t2@x.org"},
     "t1@x.org;t2@x.org;"},
    {"KeywordsAreCaseSensitive",
     "BCCs=_silent_batch_",
     "",
     "",
     {},
     {},
     {"_silent_batch_"},
     "_silent_batch_;"},
    {"SilentModeFromTheFileWithoutKeyword",
     "SilentMode=Quiet",
     "",
     "",
     {},
     {},
     {},
     "",
     {},
     "Quiet"},
    {"TagbackIsAppendedAsItIs",
     "BCCs=a@x.org\nBCCTagback= t@x.org",
     "",
     "",
     {},
     {},
     {"a@x.org", "t@x.org"},
     "a@x.org; t@x.org"},
    {"SemicolonAloneIsAnEmptyBCC",
     "BCCs=;\nBCCTagback=t@x.org",
     "",
     "",
     {},
     {},
     {"t@x.org"},
     "t@x.org"},
    {"FinalBCCsOfTheFileHaveNoEffect", "FinalBCCs=other@x.org;", "", "", {}, {}, {}, ""},
    {"UndecodableAttachmentIdsAreLeftOut",
     "Attachments=" + encodedId("42") + ";zz;" + encodedId("77") + ";X;;" + encodedId("42") +
         ";\x01\x02",
     "",
     "",
     {},
     {},
     {},
     "",
     {42, 77, 42}},
    {"AnIdOfOneCharacterIsLeftOut", "Attachments=" + encodedId("7"), "", "", {}, {}, {}, "", {}},
    {"AttachmentIdsBeyond64BitsAndZeroAreLeftOut",
     "Attachments=" + encodedId("99999999999999999999") + ";" + encodedId("00") + ";" +
         encodedId("+12"),
     "",
     "",
     {},
     {},
     {},
     "",
     {12}},
};

// GoogleTest finds this through the type's namespace and prints the row's name on a failure
// instead of the raw bytes of the struct.
void PrintTo(const TemplateCase& c, std::ostream* os) {
  *os << c.name;
}

class EmailTemplateFile : public ::testing::TestWithParam<TemplateCase> {
 protected:
  // GoogleTest builds a new fixture for each row, so no row sees the file of another.
  vistest::VISTemporaryFolder folder{"vis-email"};
};

TEST_P(EmailTemplateFile, GivesTheMessageParts) {
  const TemplateCase& c = GetParam();
  const auto file = folder.path() / "emailTemplate";
  {
    FILE* out = fopen(file.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    // Written by length and in binary, so that carriage returns and control bytes such as \x01
    // reach the parser unchanged.
    fwrite(c.file.data(), 1, c.file.size(), out);
    // Closing flushes the buffered bytes. It must come before the parsing, which gets the file by
    // its name.
    fclose(out);
  }
  VISEmailTemplate email;
  email.extractTemplateInformationWithFilename(file, std::make_shared<vistest::VISRecordingLog>());
  EXPECT_EQ(email.getSubject(), c.subject);
  EXPECT_EQ(email.getBody(), c.body);
  EXPECT_EQ(email.getRecipients(), c.recipients);
  EXPECT_EQ(email.getCCRecipients(), c.ccs);
  EXPECT_EQ(email.getBCCRecipients(), c.bccs);
  // Compared as text, since the split list above cannot show a missing semicolon or a kept blank.
  EXPECT_EQ(email.emailTemplateData().FinalBCCs, c.finalBCCs);
  EXPECT_EQ(email.getAtachments(), c.attachments);
  EXPECT_EQ(email.getSilentMode(), c.silentMode);
}

INSTANTIATE_TEST_SUITE_P(EdgeCases, EmailTemplateFile, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TemplateCase>& info) {
                           return info.param.name;
                         });

TEST(EmailTemplate, LogsTheBCCStepsAtTheirIndentation) {
  auto log = std::make_shared<vistest::VISRecordingLog>();
  VISEmailTemplate email;
  email.extractTemplateInformationWithText("BCCs=_SILENT_BATCH_;a@x.org\nBCCTagback=t@x.org;", log);
  std::vector<std::pair<std::string, long>> lines;
  // Only the text and the indentation are copied, so nothing else a log line carries takes part in
  // the comparison.
  for (const auto& line : log->lines()) lines.emplace_back(line.message, line.indentation);
  const std::vector<std::pair<std::string, long>> expected = {
      {"Attempt to extract any special keywords from BCC:-", 2},
      {"_SILENT_BATCH_;a@x.org", 3},
      {"BCC recipients after processing:-", 2},
      {"a@x.org;", 3},
      {"Add BCC tagback address(es)", 2},
      {"t@x.org;", 3},
      {"Final BCC string: a@x.org;t@x.org;", 3},
  };
  EXPECT_EQ(lines, expected);

  log->clear();
  // The same object parses a second text. A lone semicolon counts as no BCC, so the keyword step
  // is not logged, but the tagback heading still is, although this text has no tagback.
  email.extractTemplateInformationWithText("BCCs=;", log);
  EXPECT_FALSE(log->contains("Attempt to extract any special keywords from BCC:-"));
  EXPECT_TRUE(log->has("Add BCC tagback address(es)", 2));
}

TEST(EmailTemplate, AnUnreadableFileGivesAnEmptyTemplate) {
  vistest::VISTemporaryFolder folder{"vis-email"};
  VISEmailTemplate email;
  // A null log is passed here and below, so the failing paths must work without one.
  email.extractTemplateInformationWithFilename(folder.path() / "missing", nullptr);
  EXPECT_EQ(email.getSubject(), "");
  EXPECT_TRUE(email.getRecipients().empty());

  const auto latin1 = folder.path() / "latin1";
  FILE* out = fopen(latin1.c_str(), "wb");
  // In UTF-8 the byte E9 opens a sequence of three bytes, but an "s" follows it. The text is
  // therefore not valid, and the subject must stay empty although its line is well formed.
  fputs("Subject=R\xE9sum\xE9\n", out);
  fclose(out);
  email.extractTemplateInformationWithFilename(latin1, nullptr);
  EXPECT_EQ(email.getSubject(), "");
}

}  // namespace
