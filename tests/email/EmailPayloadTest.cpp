/*
 * Reads email payloads from JSON text and checks their validation, query, log and description
 * output. The read helper registers the classes, deserializes and casts to the wanted payload
 * type, so a test starts from the same kind of object a request would produce. Reading and
 * validating are separate steps: a payload with missing members is still read, and validate then
 * reports the first fault.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "email/VISEmailRegistration.h"
#include "email/VISSaveFilesToDoclibPayload.h"
#include "email/VISSendEmailPayload.h"
#include "jobs/VISJobsRegistration.h"
#include "json/VISJsonSerializer.h"

namespace {

// Gives null both when the reader fails and when the object is of another type; only a reader
// failure can fill error.
template <class Payload>
std::shared_ptr<Payload> read(const std::string& json, VISError* error = nullptr) {
  // Registration has to come first, since the reader creates its objects from the registered class
  // information.
  VISJobsRegistration::registerClasses();
  VISEmailRegistration::registerClasses();
  VISSerializableRef object;
  VISJsonSerializer reader;
  if (!reader.deserialize(&json, Payload::staticClassInfo(), &object, error)) return nullptr;
  return std::dynamic_pointer_cast<Payload>(object);
}

struct ValidationCase {
  std::string name;
  // Starts with a comma when not empty, because it is appended directly behind the domainId value.
  std::string members;  // after the envelope's
  long code;            // 0: valid
  std::string message;
};

// GoogleTest finds this by argument type and prints the case name in place of the raw bytes of the
// struct.
void PrintTo(const ValidationCase& c, std::ostream* os) {
  *os << c.name;
}

// A missing id is treated like 0, and the text "12" is accepted as a number. The limit lies
// between 0 and 1.
const ValidationCase kValidation[] = {
    {"MissingId", "", 1002, "emailTemplateId must be greater than zero"},
    {"IdZero", ",\"emailTemplateId\":0", 1002, "emailTemplateId must be greater than zero"},
    {"IdNegative", ",\"emailTemplateId\":-3", 1002, "emailTemplateId must be greater than zero"},
    {"IdAsText", ",\"emailTemplateId\":\"12\"", 0, ""},
    {"IdOne", ",\"emailTemplateId\":1", 0, ""},
};

class SendEmailValidation : public ::testing::TestWithParam<ValidationCase> {};

TEST_P(SendEmailValidation, RefusesATemplateIdBelowOne) {
  const ValidationCase& c = GetParam();
  auto payload = read<VISSendEmailPayload>(
      "{\"type\":\"SENDEMAIL\",\"sessionId\":\"s\",\"domainId\":7" + c.members + "}");
  ASSERT_TRUE(payload);
  VISError error;
  EXPECT_EQ(payload->validate(&error), c.code == 0);
  // For a valid case the code must still be 0 and the text empty, so validate leaves the error
  // untouched on success.
  EXPECT_EQ(error.code, c.code);
  EXPECT_EQ(error.description, c.message);
}

INSTANTIATE_TEST_SUITE_P(Cases, SendEmailValidation, ::testing::ValuesIn(kValidation),
                         [](const ::testing::TestParamInfo<ValidationCase>& info) {
                           // Names become part of the test name, so they must be unique and made
                           // of letters and digits.
                           return info.param.name;
                         });

TEST(SendEmailPayload, TheEnvelopeIsCheckedFirstAndTheTemplateIsALibraryDocument) {
  // Both the session id and the template id are missing; the message shows which one is checked
  // first.
  auto payload = read<VISSendEmailPayload>("{\"type\":\"SENDEMAIL\",\"domainId\":7}");
  ASSERT_TRUE(payload);
  VISError error;
  EXPECT_FALSE(payload->validate(&error));
  EXPECT_EQ(error.description, "SessionId must be specified");
  payload->setEmailTemplateId(VISNumber(12));
  EXPECT_EQ(payload->createAutomationManagerQueryDictionary(),
            (std::map<std::string, std::string>{{"SOURCE", "DOCLIB"}, {"DOCUMENTID", "12"}}));
  EXPECT_EQ(payload->description(), "emailTemplateId:\t12\n");
  EXPECT_EQ(payload->createLogDictionary(), (VISLogEntries{{"Email Template ID", "12"}}));
}

TEST(SaveFilesToDoclibPayload, ReadsTheFilesInOrder) {
  // The second file is an empty object and the third has an unknown member. The first keeps its
  // place without a URL, and the second is ignored.
  auto payload = read<VISSaveFilesToDoclibPayload>(
      "{\"type\":\"SAVEFILESTODOCLIB\",\"sessionId\":\"s\",\"domainId\":7,\"files\":["
      "{\"url\":\"file:///a.pdf\"},{},{\"url\":\"http://x.test/b#c\",\"other\":1}]}");
  ASSERT_TRUE(payload);
  // A file without a URL does not make the payload invalid; the import job deals with it.
  EXPECT_TRUE(payload->validate());
  ASSERT_EQ(payload->files().size(), 3u);
  EXPECT_EQ(payload->files()[0]->url(), std::optional<std::string>("file:///a.pdf"));
  EXPECT_EQ(payload->files()[1]->url(), std::nullopt);
  EXPECT_EQ(payload->files()[2]->url(), std::optional<std::string>("http://x.test/b#c"));
  EXPECT_TRUE(payload->createLogDictionary().empty());

  // Without a files member the payload is still read, and the list is empty.
  auto none = read<VISSaveFilesToDoclibPayload>(
      "{\"type\":\"SAVEFILESTODOCLIB\",\"sessionId\":\"s\",\"domainId\":7}");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->files().empty());
}

}  // namespace
