/*
 * Checks how phrase text from the server becomes a set of phrases, and how a manager keeps one
 * such set per connection. The parser and set tests feed text straight into a set and read it back
 * through its accessors. The manager tests go through a fake client: updateTokens() fetches the
 * text, stores the resulting set for the client's connection and makes it the last one used, which
 * observers then receive. In debug mode phrases carry a marker that tells translated text from
 * defaults, and expected values are built from the same marker constants.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "AppTestSupport.h"
#include "app/VISLocalizationManager.h"
#include "foundation/VISOrviaLocalization.h"
#include "server/VISOrviaCommunications.h"
#include "support/VISNullCommunications.h"

using namespace vistest;

namespace {

// In debug mode this marker precedes a phrase that still has its default text; the one below
// precedes a phrase taken from the server.
const std::string kRed = VISOrviaLocalization::PrefixFallback;
const std::string kGood = VISOrviaLocalization::PrefixGood;

// The Automation Manager client of one connection, answering AM_LMGT with a fixed text.
class FakeCommunications : public vistest::VISNullCommunications {
 public:
  using VISNullCommunications::VISNullCommunications;
  bool getLocalizationTokens(std::string* tokens, VISError* error) override {
    ++fetches;
    // No answer stands for a server that fails: the caller gets false and an error with code 500,
    // and tokens stays untouched. An empty string would instead be a successful fetch without
    // phrases.
    if (!answer) {
      if (error) *error = VISError::make("HTTP", 500, "HTTP 500 - Internal Server Error");
      return false;
    }
    *tokens = *answer;
    return true;
  }
  std::optional<std::string> answer;
  int fetches = 0;
};

// The debug switch is passed as a function that holds its own copy of the flag, so it stays valid
// after makeSet() returns.
std::shared_ptr<VISOrviaLocalization> makeSet(bool debug = false) {
  return std::make_shared<VISOrviaLocalization>([debug] { return debug; },
                                                std::make_shared<VISFakeApplication>());
}

struct PhraseCase {
  std::string text;  // as the server sends it
  // A function rather than a key, so that a case can read through an accessor that fills
  // placeholders or joins two phrases.
  std::function<std::string(const VISOrviaLocalization&)> read;
  std::string expected;
  unsigned long count;
};

TEST(PhraseParserTest, LinesFromTheServer) {
  auto connected = [](const VISOrviaLocalization& l) { return l.connected(); };
  // The count is the number of stored lines, not of known or distinct keys: "X_UNKNOWN=1" followed
  // by two lines for the same key gives 3, and the last line wins. "\r\n", a lone "\r" and the
  // Unicode line separator (E2 80 A8) all end a line. Only the first "=" separates, so "a=b"
  // survives as a value. The escaped pair d83d, de00 is joined into one four-byte UTF-8 character.
  const std::vector<PhraseCase> cases = {
      {"oda_general_connected=Verbunden", connected, "Verbunden", 1},
      {"ODA_GENERAL_CONNECTED=Caf\\u00e9", connected, "Caf\xC3\xA9", 1},
      {"ODA_GENERAL_CONNECTED=\\ud83d\\ude00 \\u20AC", connected, "\xF0\x9F\x98\x80 \xE2\x82\xAC",
       1},
      {"ODA_GENERAL_CONNECTED=Zeile1\\nZeile2", connected, "Zeile1\nZeile2", 1},
      {"ODA_GENERAL_CONNECTED=a\\rb\\tc", connected, "a\rb\tc", 1},
      {"ODA_DOC_X_SAVED= Gespeichert: {0} ",
       [](const VISOrviaLocalization& l) { return l.documentXHasBeenSaved("a.docx"); },
       "Gespeichert: a.docx", 1},
      // Escapes are turned into characters before trimming, control escapes after it.
      {"ODA_GENERAL_CONNECTED=\\u0020x", connected, "x", 1},
      {"ODA_GENERAL_CONNECTED=\t x\\t", connected, "x\t", 1},
      // The key is not trimmed: this phrase is stored under "ODA_GENERAL_CONNECTED ".
      {"ODA_GENERAL_CONNECTED = Verbunden", connected, "Connected", 1},
      {"ODA_GENERAL_CONNECTED=a=b", connected, "a=b", 1},
      {"no separator here\n\n", connected, "Connected", 0},
      {"", connected, "Connected", 0},
      {"X_UNKNOWN=1\r\nODA_GENERAL_CONNECTED=one\rODA_GENERAL_CONNECTED=two", connected, "two", 3},
      {"ODA_GENERAL_CONNECTED=eins\xE2\x80\xA8ODA_GENERAL_DISCONNECTED=zwei",
       [](const VISOrviaLocalization& l) { return l.connected() + "/" + l.disconnected(); },
       "eins/zwei", 2},
  };
  for (const PhraseCase& c : cases) {
    SCOPED_TRACE(c.text);
    // A new set for each case keeps phrases and counts of the one before out of the result.
    auto set = makeSet();
    set->updatePhrases(c.text);
    EXPECT_EQ(c.read(*set), c.expected);
    EXPECT_EQ(set->updatedTokensCount(), c.count);
  }
}

TEST(PhraseParserTest, UntrimmedKeyAndUnknownKeysAreStoredToo) {
  auto set = makeSet();
  set->updatePhrases("ODA_GENERAL_CONNECTED = Verbunden\nodA_new_thing=neu");
  auto phrases = set->languageDictionary();
  EXPECT_EQ(phrases.at("ODA_GENERAL_CONNECTED "), "Verbunden");
  // Keys are stored in upper case, so "odA_new_thing" is found only under this spelling.
  EXPECT_EQ(phrases.at("ODA_NEW_THING"), "neu");
}

TEST(PhraseParserTest, AnUpdateStartsFromTheDefaultsAgain) {
  auto set = makeSet();
  set->updatePhrases("ODA_GENERAL_CONNECTED=Verbunden");
  // The second text does not mention the first key, which therefore falls back to its default. The
  // count also starts again: it is 1 here, not 2.
  set->updatePhrases("ODA_GENERAL_DISCONNECTED=Getrennt");
  EXPECT_EQ(set->connected(), "Connected");
  EXPECT_EQ(set->disconnected(), "Getrennt");
  EXPECT_EQ(set->updatedTokensCount(), 1u);
}

TEST(PhraseParserTest, DebugMarkersShowWhatIsTranslated) {
  auto set = makeSet(true);
  EXPECT_EQ(set->connected(), kRed + "Connected");
  // The blank after "=" is gone from the result, so trimming applies to the server's text and the
  // marker is put before what remains.
  set->updatePhrases("ODA_GENERAL_CONNECTED= Verbunden");
  EXPECT_EQ(set->connected(), kGood + "Verbunden");
  EXPECT_EQ(set->disconnected(), kRed + "Disconnected");
  set->setDefaults();
  EXPECT_EQ(set->connected(), kRed + "Connected");
}

TEST(PhraseSetTest, DefaultsAndPlaceholders) {
  auto set = makeSet();
  // The number must be changed along with the default phrases; the debug log test below counts on
  // the same 63.
  EXPECT_EQ(VISOrviaLocalization::defaultPhrases().size(), 63u);
  for (const auto& [key, text] : VISOrviaLocalization::defaultPhrases()) {
    // rfind with position 0 can only match at the start, so this tests for a prefix.
    EXPECT_EQ(key.rfind("ODA_", 0), 0u) << key;
    EXPECT_EQ(set->phrase(key), text) << key;
  }
  EXPECT_EQ(set->processedX(3, 10), "Processed 3 of 10...");
  EXPECT_EQ(set->attachmentXofY(1, 2), "Attachment (1 of 2)");
  EXPECT_EQ(set->unsafeDocumentBlocked("run.exe", "exe"),
            "Unable to open the document: 'run.exe'.\nOpening of files of the type 'exe' is not "
            "allowed.");
  // A placeholder inside an argument is part of the argument, not the phrase.
  EXPECT_EQ(set->unsafeDocumentBlocked("plan {1} {0}.exe", "exe"),
            "Unable to open the document: 'plan {1} {0}.exe'.\nOpening of files of the type 'exe' "
            "is not allowed.");
  EXPECT_EQ(set->updateIncompatibleVersion("2.0", "1.4.2"),
            "The Orvia Desktop Agent you are using is not compatible with this Orvia system.\r\n"
            "\r\nRequired version:\t2.0\r\nCurrent version:\t1.4.2");
  EXPECT_EQ(set->mainOdaWindowText(),
            "A desktop application for integrating Orvia with Microsoft Office and other "
            "third-party applications");
  EXPECT_EQ(set->appNameAndVersionLocalized(), "Orvia Desktop Agent Version 1.4.2");
  // Placeholders go by number and may repeat: with 3 as {0} and 10 as {1}, "{1}/{0}/{0}" gives
  // "10/3/3". The version word is translated on its own, while the 1.4.2 after it is not part of
  // the phrase.
  set->updatePhrases("ODA_MAC_UI_VERSION=Versie\nODA_GENERAL_PROCESSED_X_OF_Y={1}/{0}/{0}");
  EXPECT_EQ(set->appNameAndVersionLocalized(), "Orvia Desktop Agent Versie 1.4.2");
  EXPECT_EQ(set->processedX(3, 10), "10/3/3");
}

TEST(PhraseSetTest, ReadersNeverSeeAHalfFilledSet) {
  auto set = makeSet();
  const std::string first = "ODA_GENERAL_CONNECTED=A\nODA_GENERAL_DISCONNECTED=A";
  const std::string second = "ODA_GENERAL_CONNECTED=B\nODA_GENERAL_DISCONNECTED=B";
  std::atomic<bool> done{false};
  std::atomic<int> mixed{0};
  // The defaults differ between the two keys, so the reader starts on a filled set.
  set->updatePhrases(first);
  // Both texts give the two keys equal values, so a copy in which they differ was taken in the
  // middle of an update. Since an update starts from the defaults, it would also reveal the moment
  // when they are back in place.
  std::thread reader([&] {
    while (!done) {
      auto phrases = set->languageDictionary();
      if (phrases.at("ODA_GENERAL_CONNECTED") != phrases.at("ODA_GENERAL_DISCONNECTED")) {
        ++mixed;
      }
    }
  });
  for (int i = 0; i < 2000; ++i) set->updatePhrases(i % 2 ? first : second);
  // Must come before join(), as the reader loops until it sees this flag.
  done = true;
  reader.join();
  EXPECT_EQ(mixed, 0);
}

class LocalizationManagerTest : public ::testing::Test {
 protected:
  // The manager shares the fixture's log and application, so a test can read in log what the
  // manager wrote.
  std::shared_ptr<VISLocalizationManager> makeManager(bool debug = false) {
    return std::make_shared<VISLocalizationManager>(log, nullptr, application,
                                                    [debug] { return debug; });
  }
  std::shared_ptr<VISRecordingLog> log = std::make_shared<VISRecordingLog>();
  std::shared_ptr<VISFakeApplication> application = std::make_shared<VISFakeApplication>();
  // alice and aliceAgain differ only in the last argument and count as the same connection; bob
  // differs in the second one and counts as another.
  std::shared_ptr<VISFakeIdentifier> alice =
      std::make_shared<VISFakeIdentifier>("https://server/orvia", 7, 3, "one");
  std::shared_ptr<VISFakeIdentifier> aliceAgain =
      std::make_shared<VISFakeIdentifier>("https://server/orvia", 7, 3, "two");
  std::shared_ptr<VISFakeIdentifier> bob =
      std::make_shared<VISFakeIdentifier>("https://server/orvia", 8, 3);
};

TEST_F(LocalizationManagerTest, ConnectionsWithoutPhrasesGetFreshDefaults) {
  auto manager = makeManager();
  EXPECT_EQ(manager->getLocalization(nullptr), manager->defaultFallback());
  EXPECT_EQ(manager->lastLocalization(), manager->defaultFallback());
  auto first = manager->getLocalization(alice);
  auto second = manager->getLocalization(alice);
  // A set of defaults made for a connection without phrases is not remembered, so asking twice
  // gives two objects. Only the missing connection gets the shared fallback.
  EXPECT_NE(first, second);
  EXPECT_NE(first, manager->defaultFallback());
  EXPECT_EQ(first->connected(), "Connected");
}

TEST_F(LocalizationManagerTest, PhrasesAreKeptPerConnection) {
  auto manager = makeManager();
  auto client = std::make_shared<FakeCommunications>(alice);
  client->answer = "ODA_GENERAL_CONNECTED=Verbunden\nODA_GENERAL_CONNECTING=Verbinden...";
  ASSERT_TRUE(manager->updateTokens(client));
  EXPECT_EQ(manager->getLocalization(alice)->connected(), "Verbunden");
  // An equal connection with another session shares the set; another user does not.
  EXPECT_EQ(manager->getLocalization(aliceAgain), manager->getLocalization(alice));
  EXPECT_EQ(manager->localizationFor(aliceAgain.get()), manager->getLocalization(alice));
  EXPECT_EQ(manager->getLocalization(bob)->connected(), "Connected");
  // Fetching phrases also makes their set the last one used, while the shared fallback keeps its
  // defaults.
  EXPECT_EQ(manager->lastLocalization(), manager->getLocalization(alice));
  EXPECT_EQ(manager->defaultFallback()->connected(), "Connected");
  EXPECT_TRUE(log->has("LOCALISATION", 0));
  EXPECT_TRUE(log->has("New/empty localisation dictionary for current user and connection", 1));
  EXPECT_TRUE(log->has("Localisation phrase count: ODA_* returned 2 tokens", 2));
  // The list of phrases is written only in debug mode; the count above is logged without it.
  EXPECT_FALSE(log->has("Tokens and phrases:-", 2));
}

TEST_F(LocalizationManagerTest, AFailedFetchKeepsWhatTheConnectionHad) {
  auto manager = makeManager();
  auto client = std::make_shared<FakeCommunications>(alice);
  client->answer = "ODA_GENERAL_CONNECTED=Verbunden";
  ASSERT_TRUE(manager->updateTokens(client));
  auto before = manager->getLocalization(alice);
  // From here on the same client fails, after having succeeded once.
  client->answer.reset();
  VISError error;
  // bob has never had phrases, so this failure must neither give him any nor change which set was
  // used last.
  EXPECT_FALSE(manager->updateTokens(std::make_shared<FakeCommunications>(bob), &error));
  EXPECT_FALSE(manager->updateTokens(client, &error));
  EXPECT_EQ(error.code, 500);
  // Compares the pointers: the failed fetch must leave the very same set in place, not an equal
  // copy.
  EXPECT_EQ(manager->getLocalization(alice), before);
  EXPECT_EQ(before->connected(), "Verbunden");
  EXPECT_EQ(manager->lastLocalization(), before);
  EXPECT_EQ(manager->getLocalization(bob)->connected(), "Connected");
}

TEST_F(LocalizationManagerTest, DebugLogsEveryPhraseInNaturalOrder) {
  auto manager = makeManager(true);
  auto client = std::make_shared<FakeCommunications>(alice);
  client->answer =
      "ODA_X10=ten\nODA_X9=nine\nODA_GENERAL_CONNECTED=Verbunden\nODA_X_Z=zed\nODA_XA=a";
  ASSERT_TRUE(manager->updateTokens(client));
  EXPECT_TRUE(log->has("Tokens and phrases:-", 2));
  std::vector<std::string> phraseLines;
  for (const VISRecordingLog::Line& line : log->lines()) {
    // Phrases are logged one level deeper than their heading, which is at 2, so the indentation
    // picks them out.
    if (line.indentation == 3) phraseLines.push_back(line.message);
  }
  // Of the five keys sent, ODA_GENERAL_CONNECTED replaces a default and the other four are new,
  // which gives 63 + 4 = 67 lines.
  ASSERT_EQ(phraseLines.size(), 63u + 4u);
  // Gives the position of a line in the log. A line that is absent gives the size of the list, 67
  // here.
  auto at = [&](const std::string& line) {
    return std::find(phraseLines.begin(), phraseLines.end(), line) - phraseLines.begin();
  };
  // Digits compare as numbers, so 9 comes before 10, although the character "1" sorts before "9".
  EXPECT_LT(at("ODA_X9 = " + kGood + "nine"), at("ODA_X10 = " + kGood + "ten"));
  // Punctuation before digits, digits before letters.
  EXPECT_LT(at("ODA_X_Z = " + kGood + "zed"), at("ODA_X9 = " + kGood + "nine"));
  EXPECT_LT(at("ODA_X10 = " + kGood + "ten"), at("ODA_XA = " + kGood + "a"));
  EXPECT_LT(at("ODA_GENERAL_CONNECTED = " + kGood + "Verbunden"), at("ODA_X9 = " + kGood + "nine"));
  // The order follows the keys, whatever marker the text carries: "COM" sorts before "CON".
  EXPECT_LT(at("ODA_GENERAL_COMPLETED = " + kRed + "Completed"),
            at("ODA_GENERAL_CONNECTED = " + kGood + "Verbunden"));
}

TEST_F(LocalizationManagerTest, ObserversAreToldToRelocalise) {
  auto manager = makeManager();
  std::vector<std::string> seen;
  auto id = manager->addLocalizeObserver(
      [&](std::shared_ptr<VISOrviaLocalization> l) { seen.push_back(l->quit()); });
  // No phrases have been fetched yet, so the observer receives the defaults and reads "Quit".
  manager->localizeMainUserInterface();
  auto client = std::make_shared<FakeCommunications>(alice);
  client->answer = "ODA_MAC_UI_QUIT=Beenden";
  // Fetching alone does not call the observer. Three calls to localizeMainUserInterface() and one
  // fetch leave two entries, because the last call comes after the observer was removed.
  manager->updateTokens(client);
  manager->localizeMainUserInterface();
  manager->removeLocalizeObserver(id);
  manager->localizeMainUserInterface();
  EXPECT_EQ(seen, (std::vector<std::string>{"Quit", "Beenden"}));
  // Null does not leave the manager without a set: it returns to the shared fallback.
  manager->setLastLocalization(nullptr);
  EXPECT_EQ(manager->lastLocalization(), manager->defaultFallback());
}

}  // namespace
