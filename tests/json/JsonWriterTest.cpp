#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "JsonTestSupport.h"

using namespace vistest;

namespace {

VISTestRecord filledRecord() {
  VISTestRecord record;
  record.title = "Report";
  record.count = VISNumber(17);
  record.flag = true;
  record.when = sampleDate();
  record.link = "https://orvia.example/doc?id=1&x=y";
  record.tags = VISList{std::string("a"), std::string("b\"c")};
  record.scores = VISList{VISNumber(1), VISNumber(2.5)};
  record.notes = VISList{makeNote("n1"), makeNote(std::nullopt)};
  record.fixed = VISList{std::string("f")};
  record.untyped = VISList{std::string("u")};
  record.note = makeNote("inside");
  record.state = 3;
  record.hidden = "never written";
  return record;
}

std::string write(const VISSerializable& object, bool typeName) {
  return VISJsonSerializer::jsonText(object, typeName);
}

}  // namespace

TEST(JsonWriter, OneStringMemberWithAQuoteWithoutTypeName) {
  VISTestNote note;
  note.text = "say \"hi\"";
  EXPECT_EQ(write(note, false), "{\n\t\"text\" : \"say \\\"hi\\\"\"\n}");
}

TEST(JsonWriter, TypeNameComesFirstAndIsNotEscaped) {
  VISTestNote note;
  note.text = "x";
  EXPECT_EQ(write(note, true), "{\n\t\"$type\" : \"VISTestNote\",\n\t\"text\" : \"x\"\n}");
}

TEST(JsonWriter, EmptyMemberMapGivesTwoLineFeeds) {
  VISTestEmpty empty;
  EXPECT_EQ(write(empty, false), "{\n\n}");
  EXPECT_EQ(write(empty, true), "{\n\t\"$type\" : \"VISTestEmpty\"\n}");
}

TEST(JsonWriter, AbsentValuesAreNullAndAMissingBooleanGetterIsFalse) {
  VISTestAccessors accessors;
  EXPECT_EQ(write(accessors, false),
            "{\n\t\"name\" : null,\n\t\"noGetter\" : false,\n\t\"noSetter\" : \"fixed\"\n}");
  VISTestRecord record;
  EXPECT_EQ(memberText(record, "title"), "null");
  EXPECT_EQ(memberText(record, "when"), "null");
  EXPECT_EQ(memberText(record, "tags"), "null");
  EXPECT_EQ(memberText(record, "note"), "null");
  EXPECT_EQ(memberText(record, "flag"), "false");
}

TEST(JsonWriter, EveryKindLaidOutByteForByte) {
  VISTestRecord record = filledRecord();
  const std::string expected =
      "{\n"
      "\t\"$type\" : \"VISTestRecord\",\n"
      "\t\"title\" : \"Report\",\n"
      "\t\"count\" : 17,\n"
      "\t\"flag\" : true,\n"
      "\t\"when\" : \"2026-03-05T13:07:09Z\",\n"
      "\t\"link\" : \"https://orvia.example/doc?id=1&x=y\",\n"
      "\t\"tags\" : [\"a\", \"b\\\"c\"],\n"
      "\t\"scores\" : [1, 2.5],\n"
      "\t\"notes\" : [" +
      noteText("\"n1\"") + ", " + noteText("null") +
      "],\n"
      "\t\"fixed\" : [\"f\"],\n"
      "\t\"untyped\" : [],\n"
      "\t\"note\" : " +
      noteText("\"inside\"") +
      ",\n"
      "\t\"state\" : 3\n"
      "}";
  EXPECT_EQ(write(record, true), expected);
}

// List elements follow the outer switch; a nested object member always carries `$type`.
TEST(JsonWriter, TypeNameOffReachesListElementsButNotNestedObjects) {
  VISTestRecord record = filledRecord();
  std::string text = write(record, false);
  EXPECT_EQ(text.find("\"VISTestRecord\""), std::string::npos);
  EXPECT_EQ(memberText(record, "note"), noteText("\"inside\""));
  VISJsonSerializer writer(std::make_shared<VISTestRecord>(record));
  writer.setTypeNameHandling(false);
  ASSERT_TRUE(writer.serializeInto(&text));
  EXPECT_NE(text.find("\t\"notes\" : [" + noteText("\"n1\"", false) + ", " +
                      noteText("null", false) + "],\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\t\"note\" : " + noteText("\"inside\"") + ",\n"), std::string::npos) << text;
}

TEST(JsonWriter, ListElementsThatDoNotFitTheElementClassAreLeftOut) {
  VISTestRecord record;
  record.tags = VISList{std::string("a"), VISNumber(2), makeNote("x")};
  record.scores = VISList{VISNumber(-4), std::string("5")};
  record.notes = VISList{std::string("s"), makeNote("y"), VISSerializableRef()};
  record.untyped = VISList{std::string("a"), std::string("b")};
  EXPECT_EQ(memberText(record, "tags"), "[\"a\"]");
  EXPECT_EQ(memberText(record, "scores"), "[-4]");
  EXPECT_EQ(memberText(record, "notes"), "[" + noteText("\"y\"") + "]");
  EXPECT_EQ(memberText(record, "untyped"), "[]");
  record.tags = VISList{};
  EXPECT_EQ(memberText(record, "tags"), "[]");
}

TEST(JsonWriter, ObjectThatIsNotSerializableIsLeftOut) {
  VISTestHolder holder;
  holder.anything = std::make_shared<VISTestOpaque>();
  EXPECT_EQ(memberText(holder, "anything"), "<absent>");
  EXPECT_EQ(memberText(holder, "record"), "null");
}

TEST(JsonWriter, MembersOfABaseThatIsNotSerializableAreLeftOut) {
  VISTestConnection connection;
  connection.url = "https://orvia.example/am";
  connection.secret = "s3cr3t";
  EXPECT_EQ(write(connection, true),
            "{\n\t\"$type\" : \"VISTestConnection\",\n\t\"url\" : \"https://orvia.example/am\"\n}");
}

TEST(JsonWriter, MembersTurnedAwayByShouldSerializeAreLeftOut) {
  VISTestRecord record = filledRecord();
  EXPECT_EQ(memberText(record, "hidden"), "<absent>");
}

TEST(JsonWriter, DerivedClassMembersComeBeforeBaseMembers) {
  VISTestDerivedRecord derived;
  derived.extra = "e";
  VISJsonSerializer writer(std::make_shared<VISTestDerivedRecord>(derived));
  std::string text;
  ASSERT_TRUE(writer.serializeInto(&text));
  ASSERT_GE(writer.propertyNames().size(), 2u);
  EXPECT_EQ(writer.propertyNames()[0], "extra");
  EXPECT_EQ(writer.propertyNames()[1], "title");
  EXPECT_EQ(text.rfind("{\n\t\"$type\" : \"VISTestDerivedRecord\",\n\t\"extra\" : \"e\",\n", 0),
            0u);
  EXPECT_EQ(writer.propertyClassTypes().at("notes"), "VISTestNote");
  EXPECT_EQ(writer.propertyAttributes().at("when"), VISMemberKind::Date);
}

TEST(JsonWriter, NoObjectFails) {
  VISJsonSerializer writer;
  std::string text = "untouched";
  VISError error;
  EXPECT_FALSE(writer.serializeInto(&text, &error));
  EXPECT_EQ(text, "untouched");
  EXPECT_EQ(error, VISError::make(VISError::kAgentDomain, 1000, "Object to serialize was nil"));
  EXPECT_FALSE(writer.serializeInto(nullptr));
}

TEST(JsonWriter, NumberTexts) {
  struct Case {
    VISNumber number;
    const char* text;
  } cases[] = {
      {VISNumber(0), "0"},
      {VISNumber(-17), "-17"},
      {VISNumber(int64_t{9007199254740993}), "9007199254740993"},
      {VISNumber(2.5), "2.5"},
      {VISNumber(0.1), "0.1"},
      {VISNumber(3.0), "3"},
      {VISNumber(-0.0), "0"},
      {VISNumber(-1e-7), "-1e-07"},
      {VISNumber(std::numeric_limits<double>::quiet_NaN()), "null"},
      {VISNumber(std::numeric_limits<double>::infinity()), "null"},
  };
  for (const Case& c : cases) {
    VISTestRecord record;
    record.count = c.number;
    EXPECT_EQ(memberText(record, "count"), c.text) << c.text;
  }
}

TEST(JsonEscaping, EscapesInTheDocumentedForms) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"plain", "plain"},
      {"back\\slash", "back\\\\slash"},
      {"\"q\"", "\\\"q\\\""},
      {"\\\"", "\\\\\\\""},
      {"\b\f\n\r\t", "\\b\\f\\n\\r\\t"},
      {std::string("\0", 1), "\\u0000"},
      {"\x01\x1f", "\\u0001\\u001f"},
      {"\x7f", "\x7f"},
      {"a/b", "a/b"},
      {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(VISJsonSerializer::escapeJSONString(c.in), c.out) << c.in;
  EXPECT_EQ(VISJsonSerializer::quote("a\"b"), "\"a\"b\"");
}

// What the writer escapes, the parser of a peer reads back as the same text.
TEST(JsonEscaping, WrittenStringsReadBackUnchanged) {
  std::string nasty = "\\\"\b\f\n\r\t\x01\x1f/\xc3\xa9 end";
  auto note = makeNote(nasty);
  std::string text = VISJsonSerializer::jsonText(*note);
  auto read = VISJsonSerializer::deserializeObject<VISTestNote>(text);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->text, nasty);
}
