#include <gtest/gtest.h>

#include "foundation/VISDataHelpers.h"
#include "foundation/VISGeneral.h"
#include "foundation/VISStringHelpers.h"

namespace {

using S = VISStringHelpers;

TEST(StringHelpers, IsRelativeURL) {
  struct Case {
    const char* text;
    bool relative;
  };
  for (const Case& c :
       {Case{"https://x/y", false}, Case{"abc123://z", false}, Case{"file:///tmp/x", false},
        Case{"varnorvia://Command/AM", false}, Case{"https://x/y\nz", false},
        Case{"folder/file.txt", true}, Case{"/tmp/x", true}, Case{"://x", true},
        Case{"ht-tp://x", true}, Case{"mailto:a@b", true}, Case{"https:/x", true},
        Case{"https:", true}, Case{"a://", false}, Case{"", true}}) {
    EXPECT_EQ(S::isRelativeURL(c.text), c.relative) << c.text;
  }
}

TEST(StringHelpers, IsRelativeURLOfAVeryLongText) {
  // A megabyte of address or path is answered, not a crash.
  EXPECT_FALSE(S::isRelativeURL("https://" + std::string(1000000, 'a')));
  EXPECT_TRUE(S::isRelativeURL(std::string(1000000, 'a')));
}

TEST(StringHelpers, CenterString) {
  struct Case {
    const char* text;
    std::optional<long> width;
    const char* expected;
  };
  for (const Case& c : {Case{"abc", 7, "  abc  "}, Case{"abc", 6, " abc  "}, Case{"abc", 3, "abc"},
                        Case{"abc", 2, "ab"}, Case{"abc", 0, ""}, Case{"abc", std::nullopt, "abc"},
                        Case{"abc", -1, "abc"}, Case{"", 3, "   "},
                        // Characters, not bytes: "é" is one.
                        Case{"é", 3, " é "}, Case{"éèê", 2, "éè"}}) {
    EXPECT_EQ(S::centerString(c.text, c.width), c.expected)
        << c.text << " in " << c.width.value_or(-99);
  }
}

TEST(StringHelpers, URLEncode) {
  struct Case {
    const char* text;
    const char* expected;
  };
  for (const Case& c :
       {Case{"a b&c/d?e", "a%20b%26c/d?e"}, Case{"é", "é"}, Case{"Ärger_ñ-1.2~", "Ärger_ñ-1.2~"},
        Case{"日本語", "日本語"}, Case{"100%", "100%25"}, Case{"a+b=c#d", "a%2Bb%3Dc%23d"},
        Case{"€", "%E2%82%AC"}, Case{"«x»", "%C2%ABx%C2%BB"}, Case{"x\u0301²", "x\u0301²"},
        Case{"😀", "%F0%9F%98%80"}, Case{"line\nbreak", "line%0Abreak"}, Case{"", ""}}) {
    EXPECT_EQ(S::URLEncode(c.text), c.expected) << c.text;
  }
}

TEST(StringHelpers, UnescapeUnicode) {
  struct Case {
    const char* text;
    const char* expected;
  };
  for (const Case& c :
       {Case{"caf\\u00e9", "café"}, Case{"\\u0041\\u0042", "AB"}, Case{"\\u20AC 5", "€ 5"},
        Case{"\\ud83d\\ude00", "😀"}, Case{"\\u12", "\\u12"}, Case{"\\u12G4", "\\u12G4"},
        Case{"\\n stays", "\\n stays"}, Case{"plain", "plain"}}) {
    EXPECT_EQ(S::unescapeUnicode(c.text), c.expected) << c.text;
  }
}

TEST(StringHelpers, UnescapeControlCharacters) {
  EXPECT_EQ(S::unescapeControlCharacters("a\\nb"), "a\nb");
  EXPECT_EQ(S::unescapeControlCharacters("a\nb"), "a\nb");
  EXPECT_EQ(S::unescapeControlCharacters("\\r\\n\\t"), "\r\n\t");
  EXPECT_EQ(S::unescapeControlCharacters("\\x"), "\\x");
}

TEST(StringHelpers, ComponentsSeparatedByFirstOccurrence) {
  using List = std::vector<std::string>;
  EXPECT_EQ(S::componentsSeparatedByFirstOccurrenceOfString("a=b=c", "="), (List{"a", "b=c"}));
  EXPECT_EQ(S::componentsSeparatedByFirstOccurrenceOfString("abc", "="), (List{"abc"}));
  EXPECT_EQ(S::componentsSeparatedByFirstOccurrenceOfString("=x", "="), (List{"", "x"}));
  EXPECT_EQ(S::componentsSeparatedByFirstOccurrenceOfString("k::v::w", "::"), (List{"k", "v::w"}));
  EXPECT_EQ(S::componentsSeparatedByFirstOccurrenceOfString("abc", ""), (List{"abc"}));
}

TEST(StringHelpers, StringByAppendingString) {
  EXPECT_EQ(S::stringByAppendingString("", "x", ","), "x");
  EXPECT_EQ(S::stringByAppendingString("a", "", ","), "a");
  EXPECT_EQ(S::stringByAppendingString("a", "b", ","), "a,b");
  EXPECT_EQ(S::stringByAppendingString("a", "b", std::nullopt), "ab");
  EXPECT_EQ(S::stringByAppendingString("a", "b", ", "), "a, b");
}

TEST(StringHelpers, ReplaceAll) {
  struct Case {
    std::string text, from, to, expected;
  } cases[] = {
      {"a-b-c", "-", "+", "a+b+c"},
      {"abc", "", "x", "abc"},
      {"aaa", "a", "aa", "aaaaaa"},  // the replacement is never searched again
      {"secret and secret", "secret", "se****", "se**** and se****"},
      {"none here", "zz", "y", "none here"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VISStringHelpers::replaceAll(c.text, c.from, c.to), c.expected) << c.text;
  }
}

// The server's Base64 names are UTF-16LE: both directions, a pair of surrogates, and the bytes
// that are no UTF-16.
TEST(StringHelpers, UTF8Validation) {
  struct Case {
    std::string name, bytes;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"empty", "", true},
      {"ascii", "plain", true},
      {"letters of other scripts", "Müller ✓ 𝄞", true},
      {"NUL bytes are characters", std::string("a\0b\0", 4), true},
      {"lone continuation byte", "\x80", false},
      {"cut sequence", "\xE2\x9C", false},
      {"overlong slash", "\xC0\xAF", false},
      {"surrogate", "\xED\xA0\x80", false},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", false},
      {"invalid after a NUL", std::string("a\0\xFF", 3), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(S::isValidUTF8(c.bytes), c.valid) << c.name;
    std::u32string codePoints = U"unchanged";
    EXPECT_EQ(S::decodeUTF8(c.bytes, &codePoints), c.valid) << c.name;
    if (!c.valid) {
      EXPECT_EQ(codePoints, U"unchanged") << c.name;
    }
  }
  std::u32string codePoints;
  ASSERT_TRUE(S::decodeUTF8(std::string("a\0\xC3\xBC\xF0\x9D\x84\x9E", 8), &codePoints));
  EXPECT_EQ(codePoints, (std::u32string{U'a', U'\0', U'ü', U'𝄞'}));
}

TEST(StringHelpers, HexDigitsAndPercentDecoding) {
  EXPECT_EQ(S::hexDigitValue('7'), 7);
  EXPECT_EQ(S::hexDigitValue('b'), 11);
  EXPECT_EQ(S::hexDigitValue('F'), 15);
  EXPECT_EQ(S::hexDigitValue('g'), -1);
  EXPECT_EQ(S::hexDigit(10), 'A');
  EXPECT_EQ(S::hexDigit(10, true), 'a');
  EXPECT_EQ(S::hexDigit(0x3F), 'F');
  struct Case {
    std::string text;
    std::optional<std::string> strict;
    std::string lenient;
  };
  const std::vector<Case> cases = {
      {"a%20b%2f", "a b/", "a b/"},
      {"%C3%BC", "\xC3\xBC", "\xC3\xBC"},
      {"%00", std::string(1, '\0'), std::string(1, '\0')},
      {"100%", std::nullopt, "100%"},
      {"%4", std::nullopt, "%4"},
      {"%zz%41", std::nullopt, "%zzA"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(S::percentDecode(c.text), c.strict) << c.text;
    EXPECT_EQ(S::percentDecodeKeepingBrokenEscapes(c.text), c.lenient) << c.text;
  }
}

TEST(StringHelpers, UTF16LittleEndian) {
  const std::string clef = "\xF0\x9D\x84\x9E";  // U+1D11E, a surrogate pair in UTF-16
  EXPECT_EQ(VISStringHelpers::utf8ToUTF16LE("Ab"), std::string("A\0b\0", 4));
  EXPECT_EQ(VISStringHelpers::utf8ToUTF16LE(clef), std::string("\x34\xD8\x1E\xDD", 4));
  for (const std::string& text :
       {std::string("Report.docx"), std::string("r\xC3\xA9sum\xC3\xA9"), clef, std::string(),
        std::string("a\0b", 3), std::string("\0", 1)}) {
    std::string back;
    EXPECT_TRUE(VISStringHelpers::utf16LEToUTF8(VISStringHelpers::utf8ToUTF16LE(text), &back));
    EXPECT_EQ(back, text);
  }
  std::string untouched = "kept";
  EXPECT_FALSE(VISStringHelpers::utf16LEToUTF8(std::string("A\0b", 3), &untouched));
  EXPECT_FALSE(VISStringHelpers::utf16LEToUTF8(std::string("\x34\xD8", 2), &untouched));
  // A lone low surrogate, then "A": the literal is split so that "A" is no hex digit of \xDD.
  EXPECT_FALSE(VISStringHelpers::utf16LEToUTF8(std::string("\x1E\xDD"
                                                           "A\0",
                                                           4),
                                               &untouched));
  EXPECT_EQ(untouched, "kept");
  EXPECT_TRUE(VISStringHelpers::utf8ToUTF16LE("\xFF").empty());
}

TEST(DataHelpers, HexadecimalDumps) {
  const VISData bytes("\x0a\xff", 2);
  EXPECT_EQ(VISDataHelpers::hexadecimalString(bytes), "0a ff");
  EXPECT_EQ(VISDataHelpers::hexadecimalStringUpto(bytes, 1), "0a");
  EXPECT_EQ(VISDataHelpers::hexadecimalStringUpto(bytes, 0), "");
  EXPECT_EQ(VISDataHelpers::hexadecimalStringUpto(bytes, 10), "0a ff");
  EXPECT_EQ(VISDataHelpers::hexadecimalString(""), "");
  EXPECT_EQ(VISDataHelpers::hexadecimalString(std::string("\0\x10", 2)), "00 10");
}

TEST(General, BoolString) {
  EXPECT_EQ(VISGeneral::boolString(true), "True");
  EXPECT_EQ(VISGeneral::boolString(false), "False");
}

}  // namespace
