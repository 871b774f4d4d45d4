#include <gtest/gtest.h>

#include "JsonTestSupport.h"

using namespace vistest;

namespace {

class JsonReader : public ::testing::Test {
 protected:
  void SetUp() override { registerJsonTestClasses(); }

  // Every member holds an "old" value, so that a rule leaving it untouched shows.
  static std::shared_ptr<VISTestRecord> oldRecord(bool flag) {
    using namespace std::chrono;
    auto record = std::make_shared<VISTestRecord>();
    record->title = "old";
    record->count = VISNumber(5);
    record->flag = flag;
    record->when = sys_days{year(2000) / 1 / 1};
    record->link = "http://old.example/";
    record->tags = VISList{std::string("old")};
    record->scores = VISList{VISNumber(9)};
    record->notes = VISList{makeNote("old")};
    record->fixed = VISList{std::string("old")};
    record->untyped = VISList{std::string("old")};
    record->note = makeNote("old");
    record->state = 4;
    return record;
  }

  static bool read(const std::string& text, const VISClassInfo& target, VISSerializableRef* inOut,
                   VISError* error = nullptr) {
    VISJsonSerializer reader;
    return reader.deserialize(text, target, inOut, error);
  }
};

struct MemberRule {
  const char* member;
  std::string json;  // the value under the member's key
  bool flagBefore;
  std::string expected;  // the writer's text for the member afterwards
};

}  // namespace

TEST_F(JsonReader, MemberRules) {
  const std::string untouchedNotes = "[" + noteText("\"old\"") + "]";
  const MemberRule rules[] = {
      {"title", "\"new\"", false, "\"new\""},
      {"title", "null", false, "null"},
      {"title", "\"VISJSONNullValue\"", false, "null"},
      {"title", "12", false, "\"old\""},
      {"title", "{}", false, "\"old\""},
      {"count", "17", false, "17"},
      {"count", "\"17\"", false, "17"},
      {"count", "\"-2.5\"", false, "-2.5"},
      {"count", "2.5", false, "2.5"},
      {"count", "true", false, "1"},
      {"count", "false", false, "0"},
      {"count", "null", false, "null"},
      {"count", "\"+4\"", false, "4"},
      {"count", "\"1e3\"", false, "1000"},
      {"count", "\"+-4\"", false, "5"},
      {"count", "\"0x10\"", false, "5"},
      {"count", "\"abc\"", false, "5"},
      {"count", "\"17abc\"", false, "5"},
      {"count", "\" 17\"", false, "5"},
      {"count", "\"\"", false, "5"},
      {"count", "\"nan\"", false, "5"},
      {"count", "[1]", false, "5"},
      {"flag", "\"TRUE\"", false, "true"},
      {"flag", "\"False\"", true, "false"},
      {"flag", "true", false, "true"},
      {"flag", "1", false, "true"},
      {"flag", "1.0", false, "true"},
      {"flag", "0", true, "false"},
      {"flag", "2", true, "true"},
      {"flag", "2", false, "false"},
      {"flag", "\"yes\"", true, "true"},
      {"flag", "null", true, "false"},
      {"flag", "\"VISJSONNullValue\"", true, "false"},
      {"when", "\"2026-03-05T13:07:09Z\"", false, "\"2026-03-05T13:07:09Z\""},
      {"when", "\"2026-03-05T14:37:09+01:30\"", false, "\"2026-03-05T13:07:09Z\""},
      {"when", "\"2026-02-30T00:00:00Z\"", false, "\"2000-01-01T00:00:00Z\""},
      {"when", "\"yesterday\"", false, "\"2000-01-01T00:00:00Z\""},
      {"when", "1700000000", false, "\"2000-01-01T00:00:00Z\""},
      {"when", "null", false, "null"},
      {"link", "\"https://a.example/x?y=1#f\"", false, "\"https://a.example/x?y=1#f\""},
      {"link", "\"has space\"", false, "\"http://old.example/\""},
      {"link", "\"\"", false, "\"http://old.example/\""},
      {"link", "5", false, "\"http://old.example/\""},
      {"link", "null", false, "null"},
      {"tags", "[\"x\", null, \"y\"]", false, "[\"x\", \"y\"]"},
      {"tags", "[]", false, "[]"},
      {"tags", "[\"x\", 1]", false, "[\"old\"]"},
      {"tags", "\"x\"", false, "[\"old\"]"},
      {"tags", "null", false, "null"},
      {"scores", "[1, 2.5, -3, true]", false, "[1, 2.5, -3, 1]"},
      {"scores", "[1, \"2\"]", false, "[9]"},
      {"notes", "[{\"text\" : \"a\"}, {\"$type\" : \"VISTestNote\", \"text\" : \"b\"}]", false,
       "[" + noteText("\"a\"") + ", " + noteText("\"b\"") + "]"},
      {"notes", "[{\"text\" : \"a\"}, 3]", false, untouchedNotes},
      {"notes", "[{\"$type\" : \"VISTestOther\"}]", false, untouchedNotes},
      {"fixed", "[\"new\"]", false, "[\"old\"]"},
      {"fixed", "null", false, "[\"old\"]"},
      {"note", "{\"text\" : \"new\"}", false, noteText("\"new\"")},
      {"note", "{\"$type\" : \"VISTestNote\", \"text\" : null}", false, noteText("null")},
      {"note", "{\"$type\" : \"VISTestOther\", \"name\" : \"x\"}", false, noteText("\"old\"")},
      {"note", "{\"$type\" : \"Nobody\"}", false, noteText("\"old\"")},
      {"note", "\"text\"", false, noteText("\"old\"")},
      {"note", "null", false, "null"},
      {"state", "7", false, "7"},
      {"state", "\"8\"", false, "8"},
      {"state", "null", false, "0"},
  };
  for (const MemberRule& rule : rules) {
    std::string text = std::string("{\"") + rule.member + "\" : " + rule.json + "}";
    VISSerializableRef object = oldRecord(rule.flagBefore);
    VISError error;
    ASSERT_TRUE(read(text, VISTestRecord::staticClassInfo(), &object, &error))
        << text << ": " << error.description;
    EXPECT_EQ(memberText(*object, rule.member), rule.expected) << text;
    // Only the member under the key changes.
    if (std::string(rule.member) != "title") {
      EXPECT_EQ(memberText(*object, "title"), "\"old\"") << text;
    }
  }
}

TEST_F(JsonReader, ArraysWithoutAnElementClassAreNotRead) {
  auto record = oldRecord(false);
  ASSERT_TRUE(VISJsonSerializer::populateObject(record, "{\"untyped\" : [\"new\", \"x\"]}"));
  ASSERT_TRUE(record->untyped);
  ASSERT_EQ(record->untyped->size(), 1u);
  EXPECT_EQ(std::get<std::string>(record->untyped->front()), "old");
}

TEST_F(JsonReader, MembersTurnedAwayAndUnknownKeysAreIgnored) {
  auto record = oldRecord(false);
  ASSERT_TRUE(VISJsonSerializer::populateObject(
      record, "{\"hidden\" : \"x\", \"unknown\" : 1, \"title\" : \"t\"}"));
  EXPECT_FALSE(record->hidden);
  EXPECT_EQ(record->title, "t");
}

TEST_F(JsonReader, EmptyObjectChangesNothingAndCallsOnDeserializedOnce) {
  auto record = oldRecord(true);
  std::string before = VISJsonSerializer::jsonText(*record);
  VISSerializableRef object = record;
  ASSERT_TRUE(read("{}", VISTestRecord::staticClassInfo(), &object));
  EXPECT_EQ(object, record);
  EXPECT_EQ(VISJsonSerializer::jsonText(*record), before);
  EXPECT_EQ(record->deserializedCalls, 1);
}

TEST_F(JsonReader, MemberWithoutSetterIsSkipped) {
  VISSerializableRef object;
  ASSERT_TRUE(read("{\"noSetter\" : \"other\", \"name\" : \"n\"}",
                   VISTestAccessors::staticClassInfo(), &object));
  auto accessors = std::dynamic_pointer_cast<VISTestAccessors>(object);
  ASSERT_TRUE(accessors);
  EXPECT_EQ(accessors->name(), "n");
  EXPECT_EQ(memberText(*accessors, "noSetter"), "\"fixed\"");
}

struct TypeCase {
  std::string json;
  const VISClassInfo* target;
  std::string builtClass;  // empty when the read fails
  std::string failure;
};

TEST_F(JsonReader, TypeChoiceAndFailures) {
  const VISClassInfo& record = VISTestRecord::staticClassInfo();
  const TypeCase cases[] = {
      {"{\"title\" : \"t\"}", &record, "VISTestRecord", ""},
      {"{\"$type\" : \"VISTestRecord\"}", &record, "VISTestRecord", ""},
      {"{\"$type\" : \"VISTestDerivedRecord\", \"extra\" : \"e\"}", &record, "VISTestDerivedRecord",
       ""},
      {"{\"$type\" : \"VISTestRecord\"}", &VISTestDerivedRecord::staticClassInfo(), "",
       "The JSON $type is not compatible with the target type"},
      {"{\"$type\" : \"VISTestOther\"}", &record, "",
       "The JSON $type is not compatible with the target type"},
      {"{\"$type\" : \"VISNoSuchClass\"}", &record, "", "The JSON $type class is unknown"},
      {"{\"$type\" : null}", &record, "", "The JSON $type class is unknown"},
      {"{\"$type\" : 5}", &record, "", "The JSON $type class is unknown"},
      {"{\"$type\" : \"VISTestOpaque\"}", &record, "",
       "The JSON $type class does not conform to the VISSerializable protocol"},
      {"{\"$type\" : \"VISTestConnection\", \"secret\" : \"x\"}",
       &VISTestConnection::staticClassInfo(), "VISTestConnection", ""},
      {"{\"$type\" : \"VISTestConnection\"}", &VISTestOpaque::staticClassInfo(), "",
       "The JSON $type is not compatible with the target type"},
      {"{}", &VISTestOpaque::staticClassInfo(), "",
       "The JSON $type class does not conform to the VISSerializable protocol"},
  };
  for (const TypeCase& c : cases) {
    VISSerializableRef object;
    VISError error;
    bool ok = read(c.json, *c.target, &object, &error);
    if (c.builtClass.empty()) {
      EXPECT_FALSE(ok) << c.json;
      EXPECT_EQ(error, VISError::make(VISError::kAgentDomain, 1011, c.failure)) << c.json;
    } else {
      ASSERT_TRUE(ok) << c.json << ": " << error.description;
      ASSERT_TRUE(object) << c.json;
      EXPECT_EQ(object->classInfo().name, c.builtClass) << c.json;
    }
  }
}

TEST_F(JsonReader, DerivedClassChosenByTypeIsFilledWithItsOwnMembers) {
  auto derived = VISJsonSerializer::deserializeObject<VISTestRecord>(
      "{\"$type\" : \"VISTestDerivedRecord\", \"extra\" : \"e\", \"title\" : \"t\"}");
  auto typed = std::dynamic_pointer_cast<VISTestDerivedRecord>(derived);
  ASSERT_TRUE(typed);
  EXPECT_EQ(typed->extra, "e");
  EXPECT_EQ(typed->title, "t");
  EXPECT_EQ(typed->deserializedCalls, 1);
}

// The new object stays in the in/out parameter even when a later step fails.
TEST_F(JsonReader, IncompatibleTypeStillLeavesTheNewObject) {
  VISSerializableRef object;
  EXPECT_FALSE(read("{\"$type\" : \"VISTestOther\"}", VISTestRecord::staticClassInfo(), &object));
  ASSERT_TRUE(object);
  EXPECT_EQ(object->classInfo().name, "VISTestOther");
}

TEST_F(JsonReader, TextThatIsNoObjectFailsAsUnparsable) {
  for (const char* text : {"[{\"title\" : \"t\"}]", "17", "\"text\"", "null",
                           "{\"title\" : ", "{'title' : 1}", "", "{} trailing"}) {
    VISSerializableRef object;
    VISError error;
    EXPECT_FALSE(read(text, VISTestRecord::staticClassInfo(), &object, &error)) << text;
    EXPECT_EQ(error.domain, VISJsonSerializer::kJSONErrorDomain) << text;
    EXPECT_NE(error.code, 0) << text;
    EXPECT_FALSE(error.description.empty()) << text;
    EXPECT_FALSE(object) << text;
  }
}

// A request's body is parsed once and read as its envelope and then as its payload: each read
// of the document answers as a read of the text.
TEST_F(JsonReader, ParsedDocumentReadsAsItsText) {
  const VISClassInfo& record = VISTestRecord::staticClassInfo();
  const VISClassInfo& derived = VISTestDerivedRecord::staticClassInfo();
  const char* texts[] = {
      "{\"title\" : \"t\", \"count\" : 3}",
      "{\"$type\" : \"VISTestDerivedRecord\", \"extra\" : \"e\", \"title\" : \"t\"}",
      "{\"$type\" : \"VISTestRecord\"}",
      "{\"$type\" : \"VISNoSuchClass\"}",
      "[{\"title\" : \"t\"}]",
      "{\"title\" : ",
      ""};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    VISError parseError;
    auto document = VISJsonSerializer::parse(text, &parseError);
    for (const VISClassInfo* target : {&record, &derived}) {
      VISSerializableRef fromText, fromDocument;
      VISError textError, documentError = parseError;
      bool textRead = read(text, *target, &fromText, &textError);
      bool documentRead = document && VISJsonSerializer().deserialize(
                                          *document, *target, &fromDocument, &documentError);
      EXPECT_EQ(documentRead, textRead);
      EXPECT_EQ(documentError, textError);
      ASSERT_EQ(bool(fromDocument), bool(fromText));
      if (fromText) {
        EXPECT_EQ(VISJsonSerializer::jsonText(*fromDocument),
                  VISJsonSerializer::jsonText(*fromText));
      }
    }
  }
}

TEST_F(JsonReader, NoTextFails) {
  VISJsonSerializer reader;
  VISSerializableRef object;
  VISError error;
  EXPECT_FALSE(reader.deserialize(std::nullopt, VISTestRecord::staticClassInfo(), &object, &error));
  EXPECT_EQ(error, VISError::make(VISError::kAgentDomain, 1000, "The JSON string is nil"));
  EXPECT_FALSE(reader.deserialize(static_cast<const std::string*>(nullptr),
                                  VISTestRecord::staticClassInfo(), &object));
}

TEST_F(JsonReader, ObjectMembersChooseTheirClass) {
  VISSerializableRef object;
  const std::string text =
      "{\"record\" : {\"$type\" : \"VISTestDerivedRecord\", \"extra\" : \"e\"},"
      " \"identifier\" : {\"name\" : \"by classType\"},"
      " \"anything\" : {\"$type\" : \"VISTestNote\", \"text\" : \"by $type\"},"
      " \"inner\" : {\"inner\" : {\"anything\" : {\"$type\" : \"VISTestEmpty\"}}}}";
  ASSERT_TRUE(read(text, VISTestHolder::staticClassInfo(), &object));
  auto holder = std::dynamic_pointer_cast<VISTestHolder>(object);
  ASSERT_TRUE(holder);
  auto derived = std::dynamic_pointer_cast<VISTestDerivedRecord>(holder->record);
  ASSERT_TRUE(derived);
  EXPECT_EQ(derived->extra, "e");
  auto other = std::dynamic_pointer_cast<VISTestOther>(holder->identifier);
  ASSERT_TRUE(other);
  EXPECT_EQ(other->name, "by classType");
  auto note = std::dynamic_pointer_cast<VISTestNote>(holder->anything);
  ASSERT_TRUE(note);
  EXPECT_EQ(note->text, "by $type");
  ASSERT_TRUE(holder->inner && holder->inner->inner);
  ASSERT_TRUE(holder->inner->inner->anything);
  EXPECT_EQ(holder->inner->inner->anything->classInfo().name, "VISTestEmpty");
}

TEST_F(JsonReader, ObjectMemberWithoutAnyClassNeedsType) {
  auto holder = std::make_shared<VISTestHolder>();
  holder->anything = makeNote("kept");
  ASSERT_TRUE(VISJsonSerializer::populateObject(holder, "{\"anything\" : {\"text\" : \"x\"}}"));
  EXPECT_EQ(std::dynamic_pointer_cast<VISTestNote>(holder->anything)->text, "kept");
}

TEST_F(JsonReader, WrittenTextReadsBackToTheSameText) {
  auto record = std::make_shared<VISTestDerivedRecord>();
  record->extra = "e";
  record->title = "Ti\"tle\n";
  record->count = VISNumber(0.1);
  record->flag = true;
  record->when = sampleDate();
  record->link = "file:///tmp/a%20b.docx";
  record->tags = VISList{std::string("x"), std::string("\t")};
  record->scores = VISList{VISNumber(-1), VISNumber(1e300)};
  record->notes = VISList{makeNote("n")};
  record->note = makeNote(std::nullopt);
  record->state = 2;
  auto holder = std::make_shared<VISTestHolder>();
  holder->record = record;
  holder->identifier = std::make_shared<VISTestOther>();
  std::string text = VISJsonSerializer::jsonText(*holder);

  auto read = VISJsonSerializer::deserializeObject<VISTestHolder>(text);
  ASSERT_TRUE(read);
  EXPECT_EQ(VISJsonSerializer::jsonText(*read), text);
  ASSERT_TRUE(read->record && read->record->when);
  // Fractions of seconds are lost, the instant to the second is kept.
  EXPECT_EQ(*read->record->when, std::chrono::floor<std::chrono::seconds>(sampleDate()));
}

TEST_F(JsonReader, PopulateFillsTheCallersObjectInPlace) {
  auto record = oldRecord(false);
  VISTestRecord* address = record.get();
  VISError error;
  ASSERT_TRUE(VISJsonSerializer::populateObject(
      record, "{\"$type\" : \"VISTestDerivedRecord\", \"title\" : \"new\", \"extra\" : \"e\"}",
      &error))
      << error.description;
  EXPECT_EQ(record.get(), address);
  EXPECT_EQ(record->classInfo().name, "VISTestRecord");
  EXPECT_EQ(record->title, "new");
  EXPECT_EQ(record->deserializedCalls, 1);

  VISTestRecord onStack;
  ASSERT_TRUE(VISJsonSerializer::populateObject(onStack, "{\"count\" : \"3\"}"));
  EXPECT_EQ(onStack.count, VISNumber(3));
}

TEST_F(JsonReader, PopulateFailures) {
  VISError error;
  EXPECT_FALSE(VISJsonSerializer::populateObject(VISSerializableRef(), "{}", &error));
  EXPECT_EQ(error, VISError::make(VISError::kAgentDomain, 1000, "The object to serialize is nil"));

  auto record = oldRecord(false);
  EXPECT_FALSE(VISJsonSerializer::populateObject(record, "{\"$type\" : \"VISTestOther\"}", &error));
  EXPECT_EQ(error.description, "The JSON $type is not compatible with the target type");
  EXPECT_FALSE(VISJsonSerializer::populateObject(record, "[]", &error));
  EXPECT_EQ(error.domain, VISJsonSerializer::kJSONErrorDomain);
  EXPECT_FALSE(VISJsonSerializer::populateObject(record, std::nullopt, &error));
  EXPECT_EQ(error.code, 1000);
  EXPECT_EQ(record->title, "old");
}

TEST(JsonClassRegistry, AddingTwiceKeepsTheFirstAndUnknownNamesAreNotFound) {
  registerJsonTestClasses();
  registerJsonTestClasses();
  EXPECT_EQ(VISClassRegistry::shared().find("VISTestRecord"), &VISTestRecord::staticClassInfo());
  EXPECT_EQ(VISClassRegistry::shared().find("VISNoSuchClass"), nullptr);
  EXPECT_TRUE(VISTestDerivedRecord::staticClassInfo().isOrDerivesFrom("VISTestRecord"));
  EXPECT_FALSE(VISTestRecord::staticClassInfo().isOrDerivesFrom("VISTestDerivedRecord"));
  EXPECT_TRUE(VISTestDerivedRecord::staticClassInfo().declaresMember("title"));
  EXPECT_FALSE(VISTestRecord::staticClassInfo().declaresMember("extra"));
}
