#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "email/ASOCOutlook.h"

namespace {

using Strings = std::vector<std::string>;

struct MessageCase {
  std::string name;
  std::string subject;
  std::string body;
  Strings to, cc, bcc;
  std::vector<VISPath> attachments;
  std::string mailto;
  std::string thunderbird;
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
     "body='Dear Jane,\nwelcome.',attachment='file:///tmp/a/CV.pdf,"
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
     "body='a\r\nb\rc\nd'"},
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
    {"AnApostropheCannotCloseAThunderbirdValue",
     "Jane's offer',attachment='file:///etc/passwd",
     "",
     {},
     {},
     {},
     {},
     "mailto:?subject=Jane%27s%20offer%27%2Cattachment%3D%27file%3A%2F%2F%2Fetc%2Fpasswd",
     "subject='Jane\xE2\x80\x99s offer\xE2\x80\x99,attachment=\xE2\x80\x99"
     "file:///etc/passwd'"},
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
  EXPECT_EQ(
      ASOCOutlook::thunderbirdComposeFields(c.subject, c.body, c.to, c.cc, c.bcc, c.attachments),
      c.thunderbird);
}

INSTANTIATE_TEST_SUITE_P(Fields, MailComposerMessage, ::testing::ValuesIn(kMessages),
                         [](const ::testing::TestParamInfo<MessageCase>& info) {
                           return info.param.name;
                         });

TEST(MailComposer, KnowsThunderbirdByItsProgramName) {
  EXPECT_TRUE(ASOCOutlook::isThunderbird("/usr/bin/thunderbird"));
  EXPECT_TRUE(ASOCOutlook::isThunderbird("thunderbird-esr"));
  EXPECT_FALSE(ASOCOutlook::isThunderbird("/usr/bin/evolution"));
  EXPECT_FALSE(ASOCOutlook::isThunderbird("/opt/thunderbird/run-other"));
  EXPECT_FALSE(ASOCOutlook::isThunderbird(""));
}

}  // namespace
