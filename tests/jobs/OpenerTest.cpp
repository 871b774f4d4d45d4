#include <gtest/gtest.h>

#include "JobFakes.h"
#include "jobs/VISMacWordDocumentOpener.h"
#include "jobs/VISStandardDocumentOpener.h"

namespace {

struct OpenerRow {
  const char* situation;
  bool word;  // the Word opener, else the standard one
  std::function<void(FakeSystem&)> arrange;
  long notificationType;  // -1: none
  std::function<std::string(VISOrviaLocalization&)> notification;
  long code;  // 0: success
  std::string text;
};

// The opener names the local, tagged file; the server's name is another.
TEST(DocumentOpenerTest, FailuresNotifyLogAndAnswerByTheTable) {
  const std::string local = "Letter (ODA-0003).docx";
  const OpenerRow rows[] = {
      {"standard opens", false, [](FakeSystem&) {}, -1, nullptr, 0, ""},
      {"standard: no application", false, [](FakeSystem& s) { s.defaultApplication.clear(); }, 1,
       [&](auto& p) { return p.noAssociatedApplicationForDocument(local); }, 1010,
       "There are no applications which can open this document: " + local},
      {"standard: opening fails", false, [](FakeSystem& s) { s.openSucceeds = false; }, 2,
       [](auto& p) { return p.documentCouldNotBeOpened(); }, 1011,
       "The document could not be opened: " + local + ", cannot"},
      {"word opens", true, [](FakeSystem&) {}, -1, nullptr, 0, ""},
      {"word: not installed", true, [](FakeSystem& s) { s.wordInstalled = false; }, 1,
       [&](auto& p) { return p.microsoftWordNotAvailableForTemplate(local); }, 1010,
       "Microsoft Word is not available to open the template: " + local +
           ", no application for the identifier"},
      {"word: the open tool fails", true, [](FakeSystem& s) { s.explicitOpenSucceeds = false; }, 2,
       [](auto& p) { return p.documentCouldNotBeOpened(); }, 1011,
       "The document could not be opened: " + local + ", launch failed"},
  };
  auto application = std::make_shared<VISApplicationWrapper>("/nonexistent/Agent.app");
  auto phrases = std::make_shared<VISOrviaLocalization>([] { return false; }, application);
  phrases->setDefaults();
  for (const OpenerRow& row : rows) {
    SCOPED_TRACE(row.situation);
    auto system = std::make_shared<FakeSystem>();
    auto log = std::make_shared<CapturingLog>();
    auto notifier = std::make_shared<RecordingNotifier>();
    row.arrange(*system);
    auto document = std::make_shared<VISOrviaDocument>("/jobs/a/b/" + local, "Letter.docx");
    std::shared_ptr<VISDocumentOpeners> opener;
    if (row.word)
      opener = std::make_shared<VISMacWordDocumentOpener>();
    else
      opener = std::make_shared<VISStandardDocumentOpener>();
    VISError error;
    bool opened = opener->openDocument(document, system, log, notifier, phrases, &error);

    EXPECT_EQ(opened, row.code == 0);
    auto shown = notifier->shown();
    if (row.notificationType < 0) {
      EXPECT_TRUE(shown.empty());
    } else {
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(shown[0].type, row.notificationType);
      EXPECT_EQ(shown[0].text, row.notification(*phrases));
      EXPECT_EQ(shown[0].title, phrases->appNameAndVersionLocalized());
    }
    if (row.code != 0) {
      EXPECT_EQ(error.code, row.code);
      EXPECT_EQ(error.description, row.text);
      ASSERT_EQ(log->lines().size(), 1u);
      EXPECT_EQ(log->lines()[0].message, row.text);
      EXPECT_EQ(log->lines()[0].indentation, 2);
    }
    if (row.word && row.code != 1010) {
      // The word processor itself is named, whatever opens the type by default.
      ASSERT_EQ(system->explicitOpens.size(), 1u);
      EXPECT_EQ(system->explicitOpens[0],
                (std::vector<std::string>{"-a", "writer.desktop", "/jobs/a/b/" + local}));
      EXPECT_TRUE(system->openedURLs().empty());
    }
    if (!row.word && row.code != 1010) {
      EXPECT_EQ(system->openedURLs(), std::vector<std::string>{"/jobs/a/b/" + local});
    }
  }
}

}  // namespace
