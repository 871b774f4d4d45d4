#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "jobs/VISDocumentOpenIntegratedEmailDatabasePayload.h"
#include "jobs/VISDocumentOpenIntegratedEmailTemporaryFilePayload.h"
#include "jobs/VISDocumentOpenMailboxPayload.h"
#include "jobs/VISDocumentOpenTemplatePickerPayload.h"
#include "jobs/VISJobsRegistration.h"
#include "json/VISJsonSerializer.h"

namespace {

VISSerializableRef readRequest(const std::string& json) {
  VISJobsRegistration::registerClasses();
  VISSerializableRef object;
  VISJsonSerializer reader;
  VISError error;
  EXPECT_TRUE(reader.deserialize(&json, VISSignaturePayload::staticClassInfo(), &object, &error))
      << error.description;
  return object;
}

const std::string kEnvelope =
    "\"type\":\"OPENDOCUMENT\",\"sessionId\":\"s\",\"domainId\":3,\"accessType\":1";

// The table's members are read by their JSON names, and only the declared ones are written.
TEST(PayloadMembersTest, TheTableNamesTheJsonMembers) {
  auto picker = std::dynamic_pointer_cast<VISDocumentOpenTemplatePickerPayload>(
      readRequest("{\"$type\":\"VISDocumentOpenTemplatePickerPayload\"," + kEnvelope +
                  ",\"source\":\"DOCTEMPLATE\",\"documentId\":5,\"templateLanguageId\":2}"));
  ASSERT_TRUE(picker);
  EXPECT_EQ(picker->templateLanguageId(), VISNumber(2));
  EXPECT_TRUE(picker->validate());
  std::string written = VISJsonSerializer::jsonText(*picker);
  EXPECT_LT(written.find("\"documentId\""), written.find("\"templateLanguageId\"")) << written;
  EXPECT_FALSE(picker->shouldSerialize("documentOpener"));

  auto file = std::dynamic_pointer_cast<VISDocumentOpenIntegratedEmailTemporaryFilePayload>(
      readRequest("{\"$type\":\"VISDocumentOpenIntegratedEmailTemporaryFilePayload\"," + kEnvelope +
                  ",\"source\":\"INTEMAILFS\",\"filePath\":\"tmp/a.msg\"}"));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->filePath(), std::optional<std::string>("tmp/a.msg"));

  auto mailbox = std::dynamic_pointer_cast<VISDocumentOpenMailboxPayload>(
      readRequest("{\"$type\":\"VISDocumentOpenMailboxPayload\"," + kEnvelope +
                  ",\"source\":\"MAILBOX\",\"documentId\":9}"));
  ASSERT_TRUE(mailbox);
  EXPECT_EQ(mailbox->createAutomationManagerQueryDictionary().at("DOCUMENTID"), "9");
  EXPECT_EQ(mailbox->createLogDictionary().back().second, "Mailbox");
}

// Every member of the table takes part in equality, not only the first.
TEST(PayloadMembersTest, EveryIdentifyingMemberCounts) {
  auto part = [](int64_t partId) {
    auto payload = std::make_shared<VISDocumentOpenIntegratedEmailDatabasePayload>();
    payload->setDocumentAccessType(2);
    payload->setEmailId(VISNumber(4));
    payload->setPartId(VISNumber(partId));
    return payload;
  };
  EXPECT_TRUE(part(1)->isEqual(*part(1)));
  EXPECT_EQ(part(1)->hash(), part(1)->hash());
  EXPECT_FALSE(part(1)->isEqual(*part(2)));
  auto noPart = part(1);
  noPart->setPartId(std::nullopt);
  EXPECT_FALSE(part(1)->isEqual(*noPart));
}

}  // namespace
