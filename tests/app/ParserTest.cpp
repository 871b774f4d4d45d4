/*
 * Drives VISParser with whole varnorvia URIs and compares its return value, the VISError, the log,
 * the notifications, the recorded URIs and the addresses opened. The fixture passes fakes to the
 * parser and keeps pointers to the same fakes, so a test parses first and inspects them
 * afterwards. Login is the one command made by a callback, which here records the URI and hands
 * out a command that only sets a flag. The table tests reuse one parser for all their rows, so
 * state that would leak from row to row has to be cleared inside the loop. The command factory and
 * the reply helper are also tested directly, without the fixture.
 */
#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app/VISAutomationManagerCommandInfo.h"
#include "app/VISParser.h"
#include "foundation/VISSecretMasking.h"

using namespace vistest;
using ::testing::_;
using ::testing::NiceMock;
using ::testing::Return;

namespace {

// A login command stand-in that records that it ran.
class RecordingCommand : public VISAutomationManagerCommandInfo {
 public:
  // The flag is borrowed, not owned, so it must outlive the command; the fixture passes the
  // address of its own member.
  RecordingCommand(bool* ran) : VISAutomationManagerCommandInfo("Login", nullptr), ran_(ran) {}
  // Replaces the base class's execute, which for "Login" fails with "Unsupported command: Login",
  // as FailingLoginExecutionIsLogged shows.
  bool execute(VISError*) override {
    *ran_ = true;
    return true;
  }
  bool* ran_;
};

// GoogleTest builds a new fixture for each test, so nothing recorded here passes from one test to
// another.
class ParserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Required: without a web service manager create returns null with code 1000, see
    // ParserCreateTest. The collaborators are filled in before create is called.
    collaborators.webServiceManager = std::make_shared<FakeWebServiceManager>();
    collaborators.log = log;
    collaborators.notifier = notifier;
    collaborators.application = application;
    collaborators.system = system;
    collaborators.orviaURIController = uris;
    // The callback captures this fixture, so the parser must not be used once the fixture is gone.
    parser =
        VISParser::create(collaborators,
                          [this](const std::string& uri, const VISCommandContext&,
                                 VISError*) -> std::shared_ptr<VISAutomationManagerCommandInfo> {
                            // Keeps the URI exactly as the creator receives it, which lets the
                            // masking test tell the clear URI from the recorded one.
                            loginURIs.push_back(uri);
                            return std::make_shared<RecordingCommand>(&loginRan);
                          });
    // A fatal failure in SetUp keeps the test body from running, so the bodies can use the parser
    // without a null check.
    ASSERT_TRUE(parser);
  }

  std::shared_ptr<VISRecordingLog> log = std::make_shared<VISRecordingLog>();
  std::shared_ptr<RecordingNotifier> notifier = std::make_shared<RecordingNotifier>();
  std::shared_ptr<VISFakeApplication> application = std::make_shared<VISFakeApplication>();
  // With NiceMock, a call without an expectation raises no warning and returns the default value,
  // which for openURL is false.
  std::shared_ptr<NiceMock<MockSystem>> system = std::make_shared<NiceMock<MockSystem>>();
  std::shared_ptr<RecordingURIController> uris = std::make_shared<RecordingURIController>();
  // Kept as a member so that a test can build a second parser on the same fakes, as
  // FailingLoginExecutionIsLogged does.
  VISCommandContext collaborators;
  std::shared_ptr<VISParser> parser;
  std::vector<std::string> loginURIs;
  bool loginRan = false;
};

// The error text is compared only when parsed is false, and an empty logged text skips the log
// check, so a row states only what matters to it.
struct ParseCase {
  std::string uri;
  bool parsed;
  std::string error;      // description of a failed parse
  std::string logged;     // a line the command must have logged, if any
  bool notified = false;  // the quick-test notification
};

TEST_F(ParserTest, ParsesByTheTableOfCommands) {
  // The rows show that the command name is matched with case ("quicktest" fails) while the scheme
  // is not, that the part before the command may be anything, and that a trailing slash is
  // ignored. The two AM rows expect true although their command cannot be made: parse answers
  // whether a command was found, and the problem appears only in the log.
  const std::vector<ParseCase> cases = {
      {"varnorvia://Command/quicktest", false, "No valid pre-parse command found", ""},
      {"varnorvia://Command/QuickTest", true, "",
       "Test message received from a webpage or during installation", true},
      {"varnorvia://Anything/QuickTest", true, "", "", true},
      {"VARNORVIA://Command/QuickTest/", true, "", "", true},
      {"varnorvia://Command", false, "The URI does not contain enough path components", ""},
      {"varnorvia://Command/", false, "The URI does not contain enough path components", ""},
      {"not a uri at all", false, "The URI does not contain enough path components", ""},
      {"varnorvia://Command/Unknown", false, "No valid pre-parse command found", ""},
      {"varnorvia://Command/AM", true, "",
       "Unable to extract the command parameters from the URI query.  Error: An AM command is "
       "not specified"},
      {"varnorvia://Command/AM/Logout", true, "",
       "Unable to extract the command parameters from the URI query.  Error: The AM command: "
       "Logout is not supported"},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.uri);
    // Without clearing, the notification of the second row would still be there in the third, and
    // the count would be 2 instead of 1.
    log->clear();
    notifier->clear();
    VISError error;
    EXPECT_EQ(parser->parse(c.uri, &error), c.parsed);
    if (!c.parsed) {
      EXPECT_EQ(error.code, 1005);
      EXPECT_EQ(error.description, c.error);
      EXPECT_EQ(error.domain, VISError::kAgentDomain);
    }
    if (!c.logged.empty()) {
      // A substring search, so a row can give one line of everything that was logged.
      EXPECT_NE(log->messages().find(c.logged), std::string::npos) << log->messages();
    }
    // Fatal because the next checks read element 0; it ends the whole test, so later rows do not
    // run.
    ASSERT_EQ(notifier->shown().size(), c.notified ? 1u : 0u);
    if (c.notified) {
      EXPECT_EQ(notifier->shown()[0].text,
                "Test successful. The software is installed and functioning correctly");
      EXPECT_EQ(notifier->shown()[0].title, "Orvia Desktop Agent version 1.4.2");
      EXPECT_EQ(notifier->shown()[0].type, VISNotificationTypeInformation);
    }
    // Every URI, valid or not, is recorded for support mode.
    ASSERT_FALSE(uris->uris.empty());
    // The record is not cleared between rows, so the last entry is the one that belongs to this
    // row.
    EXPECT_EQ(uris->uris.back()->varnOrviaString(), c.uri);
  }
  // Neither AM row names Login, so the creator's command must not have run.
  EXPECT_FALSE(loginRan);
}

TEST_F(ParserTest, LoginIsMadeByTheCreatorAndExecuted) {
  // Upper case on purpose: unlike QuickTest, the AM command name is matched without regard to
  // case.
  const std::string uri = "varnorvia://Command/AM/LOGIN?url=x";
  EXPECT_TRUE(parser->parse(uri));
  // Comparing the whole list also proves that the creator was called exactly once.
  EXPECT_EQ(loginURIs, std::vector<std::string>{uri});
  EXPECT_TRUE(loginRan);
  EXPECT_TRUE(log->has("Message received - communication method is Automation Manager...", 2));
}

TEST_F(ParserTest, SessionIdIsMaskedInTheLogAndTheRecord) {
  const std::string secret = "U0JWDyVNB5AHC0tCBaXyDuG7Qfq4TQ";
  // The session id sits between two other parameters, so masking has to stop at the next
  // ampersand.
  const std::string uri = "varnorvia://Command/AM/Login?url=x&sessionId=" + secret + "&userId=1";
  (void)parser->parse(uri);
  // The expected line is built with the masking function itself, so this check does not fix the
  // form of the mask; the search for the clear value below it is what proves the id is gone.
  EXPECT_TRUE(log->has("Parse: " + VISSecretMasking::maskSessionIdInURI(uri), 2));
  EXPECT_EQ(log->messages().find(secret), std::string::npos);
  ASSERT_EQ(uris->uris.size(), 1u);
  EXPECT_EQ(uris->uris[0]->varnOrviaString().find(secret), std::string::npos);
  // The command itself still gets the clear URI.
  EXPECT_EQ(loginURIs, std::vector<std::string>{uri});
}

// The targets vary what a masker could stumble over: the name in three spellings, the equals sign
// as %3D, %3d or plain, the parameter first or second, and its value ended by an encoded
// ampersand, an encoded hash, a plain ampersand or the end of the text.
TEST_F(ParserTest, SessionIdOfALaunchTargetIsMaskedInEveryLine) {
  const std::string secret = "U0JWDyVNB5AHC0tCBaXyDuG7Qfq4TQ";
  // Targets come percent-encoded, with the session parameter anywhere in their query.
  const std::vector<std::string> targets = {
      "https%3A%2F%2Fexample.com%2Fpage%3FsessionId%3D" + secret,
      "https%3A%2F%2Fexample.com%2Fpage%3Fa%3D1%26SESSIONID%3d" + secret + "%26b%3D2",
      "https%3A%2F%2Fexample.com%2Fpage%3Fsessionid%3D" + secret + "%23top",
      "https://example.com/page?sessionId=" + secret + "&b=2",
  };
  for (const std::string& target : targets) {
    SCOPED_TRACE(target);
    log->clear();
    uris->uris.clear();
    // The address is left open here since only the log and the record are examined;
    // LaunchOpensOnlyWebAddresses checks what is opened.
    EXPECT_CALL(*system, openURL(_, 0, _)).WillOnce(Return(true));
    EXPECT_TRUE(parser->parse("varnorvia://Command/Launch/" + target));
    EXPECT_TRUE(log->has("Executed successfully", 2)) << log->messages();
    EXPECT_EQ(log->messages().find(secret), std::string::npos) << log->messages();
    ASSERT_EQ(uris->uris.size(), 1u);
    EXPECT_EQ(uris->uris[0]->varnOrviaString().find(secret), std::string::npos);
  }
}

TEST_F(ParserTest, FailingLoginExecutionIsLogged) {
  collaborators.log = log;
  auto failing =
      VISParser::create(collaborators, [](const std::string&, const VISCommandContext&, VISError*) {
        // The plain base command is handed out, and its execute fails. The parse still returns
        // true, because the command was dispatched, so the log is the only trace of the failure.
        return std::make_shared<VISAutomationManagerCommandInfo>("Login", nullptr);
      });
  EXPECT_TRUE(failing->parse("varnorvia://Command/AM/Login?x=1"));
  EXPECT_TRUE(
      log->has("There was a problem executing the Automation Manager command.  Error: Unsupported "
               "command: Login",
               0));
}

TEST_F(ParserTest, KeyWithoutOperationIsUnsupported) {
  // The mapping is changed in place. The key stays present but has no operation, which gives a
  // different error from an unknown key, "No valid pre-parse command found".
  parser->preParseCommandsMapping()["QuickTest"] = nullptr;
  VISError error;
  EXPECT_FALSE(parser->parse("varnorvia://Command/QuickTest", &error));
  EXPECT_EQ(error.code, 1005);
  EXPECT_EQ(error.description, "The parser does not respond to the selector");
  EXPECT_TRUE(log->has("Unsupported request.", 2));
}

TEST_F(ParserTest, InstallCompletedShowsTheInstalledNotification) {
  EXPECT_TRUE(parser->parse("varnorvia://Command/InstallCompleted"));
  ASSERT_EQ(notifier->shown().size(), 1u);
  EXPECT_EQ(notifier->shown()[0].text, "The Orvia Desktop Agent has been installed successfully");
  EXPECT_EQ(notifier->shown()[0].title, "Orvia Desktop Agent version 1.4.2");
  EXPECT_EQ(notifier->shown()[0].type, VISNotificationTypeInformation);
}

// Uses no fixture, because the fixture's SetUp would supply the missing manager.
TEST(ParserCreateTest, NeedsAWebServiceManager) {
  VISError error;
  EXPECT_EQ(VISParser::create({}, {}, &error), nullptr);
  EXPECT_EQ(error.code, 1000);
  EXPECT_EQ(error.description, "Parse cannot be initialised with nil");
}

// A missing uri stands for an event that carries none, and a missing error number or text means
// that the reply must leave that field unset.
struct ReplyCase {
  std::optional<std::string> uri;
  bool nullDescriptor;
  std::optional<int32_t> errorNumber;
  std::optional<std::string> errorText;
};

TEST_F(ParserTest, URLEventReplies) {
  // The first and last rows differ only in the null descriptor: the same missing URI gives 20000
  // in one and an untouched reply in the other.
  const std::vector<ReplyCase> cases = {
      {std::nullopt, false, 20000, "URI is nil"},
      {"varnorvia://Command", false, 20001, "URI is not parsable"},
      {"varnorvia://Command/quicktest", false, 20001, "URI is not parsable"},
      // Dispatched URIs leave the reply alone, whatever the command did.
      {"varnorvia://Command/AM", false, std::nullopt, std::nullopt},
      {"varnorvia://Command/AM/Logout", false, std::nullopt, std::nullopt},
      {"varnorvia://Command/AM/LOGIN?a=b", false, std::nullopt, std::nullopt},
      {std::nullopt, true, std::nullopt, std::nullopt},
  };
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.uri.value_or("<nil>"));
    // A new reply for each row: a reused one would still hold the 20001 of the third row when the
    // fourth expects nothing.
    VISURLEventReply reply;
    reply.isNullDescriptor = c.nullDescriptor;
    parser->handleGetURLEvent(c.uri, &reply);
    EXPECT_EQ(reply.errorNumber, c.errorNumber);
    EXPECT_EQ(reply.errorText, c.errorText);
  }
  // The log is not cleared in the loop, so these lines may come from different rows.
  EXPECT_TRUE(log->has("Process Varn URI", 1));
  EXPECT_TRUE(log->has("Launched but URI is nil - nothing to parse", 0));
  EXPECT_TRUE(log->has(
      "Unable to parse the URI.  Error: The URI does not contain enough path components", 0));
  parser->handleGetURLEvent(std::nullopt, nullptr);  // no reply event at all
}

TEST(ReplyEventTest, OnlyARealCodeAndTextAreSet) {
  VISURLEventReply reply;
  // Code and text go together: a zero code with a text, or a code of 5 with an empty text, must
  // leave both fields unset.
  VISParser::updateReplyEvent(&reply, 0, "text");
  VISParser::updateReplyEvent(&reply, 5, "");
  EXPECT_FALSE(reply.errorNumber);
  EXPECT_FALSE(reply.errorText);
  VISParser::updateReplyEvent(&reply, 5, "five");
  EXPECT_EQ(reply.errorNumber, 5);
  EXPECT_EQ(reply.errorText, "five");
}

// Without an opened address the row demands that nothing is handed to the desktop.
struct LaunchCase {
  std::string target;                 // what follows "varnorvia://Command/Launch/"
  std::optional<std::string> opened;  // the address handed to the desktop
  std::string logged;
};

TEST_F(ParserTest, LaunchOpensOnlyWebAddresses) {
  // In the second row the scheme becomes lower case while the host keeps its capitals. "%25zz"
  // decodes to "%zz", which is again a broken escape. The bytes C3 28 are not valid UTF-8, so that
  // row's log line shows the target still encoded.
  const std::vector<LaunchCase> cases = {
      {"http%3A%2F%2Fwww.example.com%2F", "http://www.example.com/", "Executed successfully"},
      {"HTTPS%3A%2F%2FEXAMPLE.COM%2Fa%3Fb%3Dc", "https://EXAMPLE.COM/a?b=c",
       "The URI scheme is a supported type, HTTP or HTTPS"},
      {"https://plain.example.com/x", "https://plain.example.com/x",
       "Executing with default browser..."},
      {"ftp%3A%2F%2Fexample.com%2Ffile", std::nullopt,
       "Launch aborted. The URI scheme (ftp) is not a supported type, HTTP or HTTPS"},
      {"www.example.com", std::nullopt,
       "Launch aborted. The URI scheme was not specified. HTTP or HTTPS scheme is required"},
      {"http%3A%2F%2Fa%20b", std::nullopt, "The command is not a valid URI: http://a b"},
      {"%25zz", std::nullopt, "The command is not a valid URI: %zz"},
      {"http%3A%2F%2F%C3%28", std::nullopt, "The command is not a valid URI: http%3A%2F%2F%C3%28"},
      {"", std::nullopt,
       "There was no launch path. Expected a URL after Launch path component, for example "
       "varnorvia://Command/Launch/http%3A%2F%2Fwww.example.com%2F"},
  };
  for (const LaunchCase& c : cases) {
    SCOPED_TRACE(c.target);
    log->clear();
    ::testing::Mock::VerifyAndClearExpectations(system.get());
    // The mock is shared by all rows, and the expectations of the row before have been checked and
    // dropped by this point.
    if (c.opened) {
      EXPECT_CALL(*system, openURL(*c.opened, 0, _)).WillOnce(Return(true));
    } else {
      // Needed in spite of NiceMock, which would accept an unexpected call silently.
      EXPECT_CALL(*system, openURL(_, _, _)).Times(0);
    }
    // True even for an aborted launch, for the same reason as in the table of commands.
    EXPECT_TRUE(parser->parse("varnorvia://Command/Launch/" + c.target));
    EXPECT_TRUE(log->has("Launch command received", 2));
    EXPECT_NE(log->messages().find(c.logged), std::string::npos) << log->messages();
  }
}

TEST_F(ParserTest, LaunchLogsRawAndDecodedTargetAndFailure) {
  // An action of its own instead of Return(false), because the mock must also fill in the error
  // whose description is expected in the log.
  EXPECT_CALL(*system, openURL("http://example.com/", 0, _))
      .WillOnce([](const std::string&, int, VISError* error) {
        *error = VISError::make("g-io-error-quark", 1, "no browser");
        return false;
      });
  (void)parser->parse("varnorvia://Command/Launch/http%3A%2F%2Fexample.com%2F");
  EXPECT_TRUE(log->has("Raw command to execute:       http%3A%2F%2Fexample.com%2F", 3));
  EXPECT_TRUE(log->has("Unescaped command to execute: http://example.com/", 3));
  EXPECT_TRUE(log->has("Execution failed: no browser", 2));
}

TEST(CommandFactoryTest, AnswersForTheAMCommand) {
  auto log = std::make_shared<VISRecordingLog>();
  VISCommandContext collaborators;
  collaborators.log = log;
  // The empty creator makes even Login an unsupported command, as the last row expects.
  VISAutomationManagerCommandFactory withoutLogin(collaborators, {});
  struct Case {
    std::string uri;
    long code;
    std::string description;
    std::optional<std::string> handedOut;  // the command name of the base command handed out
  };
  // Code 1005 means that no command name could be read, and the caller gets no command. Code 1006
  // means that the name was read but nothing can carry it out, and a base command with that name
  // is handed out along with the error.
  const std::vector<Case> cases = {
      {"bad uri", 1005, "URL is invalid", std::nullopt},
      {"varnorvia://Command/AM", 1005, "An AM command is not specified", std::nullopt},
      {"varnorvia://Command/AM/Logout", 1006, "The AM command: Logout is not supported", "Logout"},
      {"varnorvia://Command/AM/Login", 1006, "The AM command: Login is not supported", "Login"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    // Starts as a real command so that the first two rows prove the factory resets it to null.
    std::shared_ptr<VISAutomationManagerCommandInfo> command =
        std::make_shared<VISAutomationManagerCommandInfo>("stale", nullptr);
    VISError error;
    EXPECT_FALSE(withoutLogin.getCommand(c.uri, &command, &error));
    EXPECT_EQ(error.code, c.code);
    EXPECT_EQ(error.description, c.description);
    if (c.handedOut) {
      ASSERT_TRUE(command);
      EXPECT_EQ(command->command(), *c.handedOut);
      // The factory passes its own log on to the command, here the very same object.
      EXPECT_EQ(command->log(), log);
      VISError executeError;
      EXPECT_FALSE(command->execute(&executeError));
      EXPECT_EQ(executeError.code, 1005);
      EXPECT_EQ(executeError.description, "Unsupported command: " + *c.handedOut);
    } else {
      EXPECT_FALSE(command);
    }
  }
}

TEST(CommandFactoryTest, LoginCreatorErrorIsPassedOn) {
  VISAutomationManagerCommandFactory factory(
      {},
      [](const std::string&, const VISCommandContext&,
         VISError* error) -> std::shared_ptr<VISAutomationManagerCommandInfo> {
        *error = VISError::make(VISError::kAgentDomain, 1000, "The key: url has a nil value");
        return nullptr;
      });
  std::shared_ptr<VISAutomationManagerCommandInfo> command;
  VISError error;
  // The creator is reached with a lower-case name too, and its error comes back unchanged.
  EXPECT_FALSE(factory.getCommand("varnorvia://Command/AM/login?x=1", &command, &error));
  EXPECT_EQ(error.description, "The key: url has a nil value");
  EXPECT_FALSE(command);
}

}  // namespace
