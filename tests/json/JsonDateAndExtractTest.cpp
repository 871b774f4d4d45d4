#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "JsonTestSupport.h"

using namespace vistest;
using namespace std::chrono;

TEST(JsonDates, FormatInUTCToTheSecond) {
  const VISUTCDateFormatter& formatter = VISJsonSerializer::UTCDateFormatter();
  struct Case {
    VISDate date;
    const char* text;
  } cases[] = {
      {sampleDate(), "2026-03-05T13:07:09Z"},
      {sys_days{year(1970) / 1 / 1}, "1970-01-01T00:00:00Z"},
      {sys_days{year(1969) / 12 / 31} + hours(23) + minutes(59) + seconds(59) + milliseconds(500),
       "1969-12-31T23:59:59Z"},
      {sys_days{year(2024) / 2 / 29} + hours(7), "2024-02-29T07:00:00Z"},
      {sys_days{year(1900) / 1 / 2}, "1900-01-02T00:00:00Z"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatter.stringFromDate(c.date), c.text);
    auto back = formatter.dateFromString(c.text);
    ASSERT_TRUE(back) << c.text;
    EXPECT_EQ(*back, floor<seconds>(c.date)) << c.text;
  }
}

TEST(JsonDates, ParseOffsetsAndRefuseOtherTexts) {
  const VISUTCDateFormatter& formatter = VISJsonSerializer::UTCDateFormatter();
  const VISDate expected = floor<seconds>(sampleDate());
  for (const char* text : {"2026-03-05T13:07:09Z", "2026-03-05T15:07:09+02:00",
                           "2026-03-05T08:07:09-0500", "2026-03-06T00:07:09+11:00"}) {
    auto date = formatter.dateFromString(text);
    ASSERT_TRUE(date) << text;
    EXPECT_EQ(*date, expected) << text;
  }
  for (const char* text :
       {"", "2026-03-05", "2026-03-05T13:07:09", "2026-03-05 13:07:09Z", "2026-13-05T13:07:09Z",
        "2026-02-29T13:07:09Z", "2026-03-05T24:00:00Z", "2026-03-05T13:60:09Z",
        "2026-03-05T13:07:09.5Z", "2026-03-05T13:07:09Zjunk", "2026-03-05T13:07:09+1",
        "26-03-05T13:07:09Z", "2026-3-05T13:07:09Z", "0999-01-02T00:00:00Z",
        "9999-12-31T23:59:59Z"}) {
    EXPECT_FALSE(formatter.dateFromString(text)) << text;
  }
}

struct ExtractFailure {
  std::optional<std::string> text;
  std::string key;
  std::string domain;
  long code;                // 0: the parser's code, only checked to be set
  std::string description;  // empty: the parser's text, only checked to be set
};

TEST(JsonExtract, Failures) {
  const std::string agent = VISError::kAgentDomain;
  const std::string json = VISJsonSerializer::kJSONErrorDomain;
  const std::string nilText = "The JSON string and key should not be nil";
  const ExtractFailure cases[] = {
      {std::nullopt, "settings", agent, 1000, nilText},
      {"", "settings", agent, 1000, nilText},
      {"{\"settings\" : {}}", "", agent, 1000, nilText},
      {"{\"settings\" : ", "settings", json, 0, ""},
      {"{\"other\" : {}}", "settings", agent, 1006, "The key was not found in the JSON data"},
      {"[{\"settings\" : {}}]", "settings", agent, 1006, "The key was not found in the JSON data"},
      {"{\"settings\" : 5}", "settings", json, 0, ""},
      {"{\"settings\" : \"text\"}", "settings", json, 0, ""},
      {"{\"settings\" : null}", "settings", json, 0, ""},
  };
  for (const ExtractFailure& c : cases) {
    std::string value = "untouched";
    VISError error;
    EXPECT_FALSE(VISJsonSerializer::extractJSON(c.text, &value, c.key, &error))
        << c.text.value_or("<none>");
    EXPECT_EQ(value, "untouched");
    EXPECT_EQ(error.domain, c.domain) << c.text.value_or("<none>");
    if (c.code) {
      EXPECT_EQ(error.code, c.code);
    } else {
      EXPECT_NE(error.code, 0);
    }
    if (!c.description.empty()) {
      EXPECT_EQ(error.description, c.description);
    } else {
      EXPECT_FALSE(error.description.empty());
    }
  }
}

TEST(JsonExtract, HandsBackTheValueAsItsOwnText) {
  const std::string text =
      "{\"general\" : [1, \"two\"], \"settings\" : {\"title\" : \"from server\", \"count\" : 3,"
      " \"$type\" : \"VISTestRecord\"}, \"tail\" : true}";
  std::string value;
  ASSERT_TRUE(VISJsonSerializer::extractJSON(text, &value, "settings"));
  EXPECT_EQ(nlohmann::json::parse(value), nlohmann::json::parse(text)["settings"]);
  ASSERT_TRUE(VISJsonSerializer::extractJSON(text, &value, "general"));
  EXPECT_EQ(nlohmann::json::parse(value), nlohmann::json::parse("[1, \"two\"]"));

  // The settings part then fills an existing object.
  registerJsonTestClasses();
  ASSERT_TRUE(VISJsonSerializer::extractJSON(text, &value, "settings"));
  VISTestRecord record;
  ASSERT_TRUE(VISJsonSerializer::populateObject(record, value));
  EXPECT_EQ(record.title, "from server");
  EXPECT_EQ(record.count, VISNumber(3));
}
