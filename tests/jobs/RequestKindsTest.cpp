#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "jobs/VISDocumentOpenBasePayload.h"
#include "jobs/VISDocumentOpenDocumentLibraryPayload.h"
#include "jobs/VISDocumentOpenIntegratedEmailDatabasePayload.h"
#include "jobs/VISDocumentOpenIntegratedEmailTemporaryFilePayload.h"
#include "jobs/VISDocumentOpenMailboxPayload.h"
#include "jobs/VISDocumentOpenTemplatePickerPayload.h"
#include "jobs/VISJobsRegistration.h"
#include "jobs/VISRequestKinds.h"
#include "json/VISClassInfoBuilder.h"

namespace {

// A payload class the table does not name, derived from one it does.
class DerivedLibraryPayload : public VISDocumentOpenDocumentLibraryPayload {
 public:
  static const VISClassInfo& staticClassInfo() {
    static const VISClassInfo info =
        VISClassInfoBuilder<DerivedLibraryPayload>(
            "DerivedLibraryPayload", &VISDocumentOpenDocumentLibraryPayload::staticClassInfo())
            .build();
    return info;
  }
  const VISClassInfo& classInfo() const override { return staticClassInfo(); }
};

// A payload of a type without sources.
class MessagePayload : public VISSignaturePayload {
 public:
  static const VISClassInfo& staticClassInfo() {
    static const VISClassInfo info = VISClassInfoBuilder<MessagePayload>(
                                         "MessagePayload", &VISSignaturePayload::staticClassInfo())
                                         .build();
    return info;
  }
  const VISClassInfo& classInfo() const override { return staticClassInfo(); }
};

class RequestKindsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VISJobsRegistration::addRequestKinds(kinds);
    kinds.add({"SENDEMAIL", "", &MessagePayload::staticClassInfo(), nullptr});
  }
  VISRequestKinds kinds;
};

TEST_F(RequestKindsTest, ARequestFindsItsRowByTypeAndSourceIgnoringCase) {
  struct Case {
    std::string type;
    std::string source;
    const VISClassInfo* found;  // null: no row
  };
  const Case cases[] = {
      {"OPENDOCUMENT", "DOCLIB", &VISDocumentOpenDocumentLibraryPayload::staticClassInfo()},
      {"opendocument", "doclib", &VISDocumentOpenDocumentLibraryPayload::staticClassInfo()},
      {"OpenDocument", "IntEmail",
       &VISDocumentOpenIntegratedEmailDatabasePayload::staticClassInfo()},
      {"OPENDOCUMENT", "INTEMAILFS",
       &VISDocumentOpenIntegratedEmailTemporaryFilePayload::staticClassInfo()},
      {"OPENDOCUMENT", "MAILBOX", &VISDocumentOpenMailboxPayload::staticClassInfo()},
      {"OPENDOCUMENT", "DOCTEMPLATE", &VISDocumentOpenTemplatePickerPayload::staticClassInfo()},
      {"OPENDOCUMENT", "FAX", nullptr},
      {"OPENDOCUMENT", "", nullptr},
      // A type without sources ignores whatever source the request carries.
      {"SendEmail", "", &MessagePayload::staticClassInfo()},
      {"SENDEMAIL", "DOCLIB", &MessagePayload::staticClassInfo()},
      {"PRINT", "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type + " " + c.source);
    const VISRequestKind* kind = kinds.find(c.type, c.source);
    EXPECT_EQ(kind ? kind->payloadClass : nullptr, c.found);
  }
  EXPECT_TRUE(kinds.isChosenBySource("opendocument"));
  EXPECT_FALSE(kinds.isChosenBySource("SENDEMAIL"));
  EXPECT_FALSE(kinds.hasType("PRINT"));
}

TEST_F(RequestKindsTest, APayloadFindsTheRowOfItsClassOrOfItsNearestBase) {
  const VISRequestKind* own = kinds.forPayload(VISDocumentOpenMailboxPayload());
  ASSERT_TRUE(own);
  EXPECT_EQ(own->source, "MAILBOX");
  const VISRequestKind* inherited = kinds.forPayload(DerivedLibraryPayload());
  ASSERT_TRUE(inherited);
  EXPECT_EQ(inherited->source, "DOCLIB");
  ASSERT_TRUE(kinds.forPayload(MessagePayload()));
  EXPECT_EQ(kinds.forPayload(MessagePayload())->type, "SENDEMAIL");
  // The document-open base and the envelope are no kind of their own: no job is made of them.
  EXPECT_FALSE(kinds.forPayload(VISDocumentOpenBasePayload()));
  EXPECT_FALSE(kinds.forPayload(VISSignaturePayload()));
}

}  // namespace
