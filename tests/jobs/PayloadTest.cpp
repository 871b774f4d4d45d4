#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "jobs/VISDocumentOpenDocumentLibraryPayload.h"
#include "jobs/VISDocumentOpenIntegratedEmailDatabasePayload.h"
#include "jobs/VISDocumentOpenIntegratedEmailTemporaryFilePayload.h"
#include "jobs/VISDocumentOpenMailboxPayload.h"
#include "jobs/VISDocumentOpenTemplatePickerPayload.h"
#include "jobs/VISDocumentUploadResponse.h"
#include "jobs/VISMacWordDocumentOpener.h"
#include "jobs/VISOrviaDocument.h"
#include "jobs/VISStandardDocumentOpener.h"

namespace {

template <class P>
std::shared_ptr<P> envelope(const char* source, long access = 2) {
  auto payload = std::make_shared<P>();
  payload->setType("OPENDOCUMENT");
  payload->setSessionId("S1");
  payload->setDomainId(VISNumber(3));
  payload->setSource(source);
  payload->setDocumentAccessType(access);
  return payload;
}

std::shared_ptr<VISDocumentOpenBasePayload> library(
    std::function<void(VISDocumentOpenDocumentLibraryPayload&)> change) {
  auto payload = envelope<VISDocumentOpenDocumentLibraryPayload>("DOCLIB");
  payload->setDocumentId(VISNumber(7));
  change(*payload);
  return payload;
}

TEST(PayloadValidationTest, FirstFailingRuleFromTheBaseDown) {
  struct Case {
    const char* name;
    std::shared_ptr<VISDocumentOpenBasePayload> payload;
    long code;
    const char* text;
  };
  auto part = [](long partId) {
    auto p = envelope<VISDocumentOpenIntegratedEmailDatabasePayload>("INTEMAIL");
    p->setEmailId(VISNumber(1));
    p->setPartId(VISNumber(static_cast<int64_t>(partId)));
    return p;
  };
  auto file = [](const char* path) {
    auto p = envelope<VISDocumentOpenIntegratedEmailTemporaryFilePayload>("INTEMAILFS");
    if (path) p->setFilePath(std::string(path));
    return p;
  };
  auto templ = envelope<VISDocumentOpenTemplatePickerPayload>("DOCTEMPLATE");
  templ->setDocumentId(VISNumber(1));
  Case cases[] = {
      {"valid", library([](auto&) {}), 0, ""},
      {"no type", library([](auto& p) { p.setType(std::string()); }), 1000,
       "Type must be specified"},
      // The base's failure comes before the concrete class's (document id 0).
      {"no session before bad id", library([](auto& p) {
         p.setSessionId(std::nullopt);
         p.setDocumentId(VISNumber(0));
       }),
       1000, "SessionId must be specified"},
      {"domain 0", library([](auto& p) { p.setDomainId(VISNumber(0)); }), 1002,
       "DomainId must be greater than zero"},
      {"access missing", library([](auto& p) { p.setAccessType(std::nullopt); }), 1002,
       "AccessType must be 1 (view) or 2 (edit)"},
      {"no source", library([](auto& p) { p.setSource(std::nullopt); }), 1000,
       "Source must be specified"},
      {"document 0", library([](auto& p) { p.setDocumentId(VISNumber(0)); }), 1002,
       "DocumentId must be greater than zero"},
      {"source in lower case", library([](auto& p) { p.setSource("doclib"); }), 1006,
       "Source must be DOCLIB for this type"},
      {"part 0 passes", part(0), 0, ""},
      {"part -1", part(-1), 1002, "PartId must be greater or equal to zero"},
      {"no file path", file(nullptr), 1002, "filePath is nil"},
      {"scheme path", file("https://x/y.msg"), 1002, "filePath must be a relative path"},
      {"absolute path passes", file("/tmp/y.msg"), 0, ""},
      {"template language missing", templ, 1002, "TemplateLanguageId must be greater than zero"},
  };
  for (const Case& c : cases) {
    VISError error;
    bool valid = c.payload->validate(&error);
    EXPECT_EQ(valid, c.code == 0) << c.name;
    EXPECT_EQ(error.code, c.code) << c.name;
    EXPECT_EQ(error.description, c.text) << c.name;
  }
}

TEST(PayloadEqualityTest, ClassAccessTypeAndIdentifyingFields) {
  auto view = library([](auto& p) { p.setDocumentAccessType(1); });
  auto edit = library([](auto&) {});
  auto editAgain = library([](auto& p) { p.setSessionId("other session"); });
  auto otherDocument = library([](auto& p) { p.setDocumentId(VISNumber(8)); });
  auto mailbox = envelope<VISDocumentOpenMailboxPayload>("MAILBOX");
  mailbox->setDocumentId(VISNumber(7));
  EXPECT_FALSE(view->isEqual(*edit));
  EXPECT_TRUE(edit->isEqual(*editAgain));
  EXPECT_EQ(edit->hash(), editAgain->hash());
  EXPECT_FALSE(edit->isEqual(*otherDocument));
  EXPECT_FALSE(edit->isEqual(*mailbox));
  auto real = library([](auto& p) { p.setDocumentId(VISNumber(7.0)); });
  EXPECT_TRUE(edit->isEqual(*real));
  EXPECT_EQ(edit->hash(), real->hash());
}

TEST(PayloadTextsTest, QueryLogAndDescriptionAndOpener) {
  auto templ = envelope<VISDocumentOpenTemplatePickerPayload>("DOCTEMPLATE", 1);
  templ->setDocumentId(VISNumber(5));
  templ->setTemplateLanguageId(VISNumber(2));
  EXPECT_EQ(templ->createAutomationManagerQueryDictionary(),
            (std::map<std::string, std::string>{
                {"SOURCE", "DOCTEMPLATE"}, {"DOCUMENTID", "5"}, {"TEMPLATELANGUAGEID", "2"}}));
  EXPECT_EQ(templ->createLogDictionary(), (VISLogEntries{{"Document ID", "5"},
                                                         {"Template Language ID", "2"},
                                                         {"Access Type", "View"},
                                                         {"Source", "Template Picker"}}));
  EXPECT_EQ(templ->description(), "documentId:\t5\ntemplateLanguageId:\t2\naccessType:\tView");
  EXPECT_TRUE(std::dynamic_pointer_cast<VISMacWordDocumentOpener>(templ->documentOpener()));
  auto file = envelope<VISDocumentOpenIntegratedEmailTemporaryFilePayload>("INTEMAILFS");
  file->setFilePath(std::string("tmp/a.msg"));
  EXPECT_EQ(file->createAutomationManagerQueryDictionary().at("FILEPATH"), "tmp/a.msg");
  EXPECT_EQ(file->description(), "relativeTemporaryPath:\ttmp/a.msg\naccessType:\tEdit");
  EXPECT_TRUE(std::dynamic_pointer_cast<VISStandardDocumentOpener>(file->documentOpener()));
}

// What the jobs hand to the server client and take back from it.
TEST(ServerTermsTest, RequestRecordAndUploadSummary) {
  auto templ = envelope<VISDocumentOpenTemplatePickerPayload>("DOCTEMPLATE", 1);
  templ->setDocumentId(VISNumber(5));
  templ->setTemplateLanguageId(VISNumber(2));
  VISDocumentRequest request = templ->documentRequest();
  EXPECT_EQ(request.query(), templ->createAutomationManagerQueryDictionary());
  EXPECT_EQ(request.accessType(), VISDocumentViewAccess);
  EXPECT_EQ(request.source(), "DOCTEMPLATE");

  VISOrviaDocument record(VISDownloadedFile{"/tmp/x/a b.docx", "a/b.docx"});
  EXPECT_EQ(record.URL(), VISPath("/tmp/x/a b.docx"));
  EXPECT_EQ(record.orviaNameWithExtension(), "a/b.docx");

  VISDocumentUploadResponse summary(
      {VISUriDocumentUploadResponseInfo::create(std::string("https://h/cv.pdf"), VISNumber(12),
                                                std::nullopt)},
      std::string("boom"));
  std::string json;
  ASSERT_TRUE(summary.serializeForServer(&json));
  EXPECT_EQ(json.find("$type"), std::string::npos) << json;
  EXPECT_NE(json.find("\"generalError\" : \"boom\""), std::string::npos) << json;
  EXPECT_NE(json.find("https://h/cv.pdf"), std::string::npos) << json;
}

}  // namespace
