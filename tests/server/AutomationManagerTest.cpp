#include <gtest/gtest.h>

#include <functional>

#include "foundation/VISFileIOWrapper.h"
#include "foundation/VISStringHelpers.h"
#include "server/FakeOrviaServerProcess.h"
#include "server/VISAutomationManagerCommunication.h"
#include "server/VISHTTPOrviaServer.h"
#include "server/VISLoadedResource.h"

namespace {

VISDocumentRequest libraryDocument(const std::string& id, long access) {
  return VISDocumentRequest::libraryDocument(id, access);
}

std::string base64(const std::string& bytes) {
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out += alphabet[(v >> s) & 63];
  }
  if (i + 1 == bytes.size()) {
    uint32_t v = uint8_t(bytes[i]) << 16;
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == bytes.size()) {
    uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8);
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

class AutomationManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    writeFile(root.path() / "settings.json", R"({"odaSettings":{"softwareUpdatePrompt":true}})");
    writeFile(root.path() / "phrases.txt", "ODA_CONNECTING=Verbinde\nOTHER_X=y\n");
    writeFile(root.path() / "documents" / "7" / "report.docx", "original report");
    writeFile(root.path() / "resources" / "certificates" / "ca.cer", "-----BEGIN CERTIFICATE-----");
    writeFile(root.path() / "internet" / "cv.pdf", "%PDF-1.4");
    writeFile(root.path() / "internet" / "download", "bytes");
    server = std::make_unique<FakeOrviaServerProcess>(root.path());
    identity = std::make_shared<FakeIdentity>();
    identity->url = server->servletURL();
    client = std::make_shared<VISAutomationManagerCommunication>(
        identity, std::make_shared<VISHTTPOrviaServer>());
    std::filesystem::create_directories(downloads.path());
  }

  TemporaryFolder root;
  TemporaryFolder downloads;
  std::unique_ptr<FakeOrviaServerProcess> server;
  std::shared_ptr<FakeIdentity> identity;
  std::shared_ptr<VISAutomationManagerCommunication> client;
  std::shared_ptr<VISFileIOWrapper> fileIO = std::make_shared<VISFileIOWrapper>();
};

}  // namespace

TEST(AutomationManagerURLTest, PortsAndQueryBuilding) {
  struct Case {
    std::string servlet;
    std::string prefix;
  };
  for (const Case& c :
       {Case{"http://host:8080/orvia/automationmanager",
             "http://host:8080/orvia/automationmanager?"},
        Case{"https://host:443/orvia/automationmanager", "https://host/orvia/automationmanager?"},
        Case{"http://host:80/am", "http://host/am?"},
        Case{"https://host:80/am", "https://host/am?"},
        Case{"https://host/am", "https://host/am?"}}) {
    auto identity = std::make_shared<FakeIdentity>();
    identity->url = c.servlet;
    identity->session = "a+b/c=d";
    VISAutomationManagerCommunication client(identity, nullptr);
    std::string url = client.createRequestURL({{"CMD", "AM_ASGT"}, {"CATEGORYID", ""}});
    SCOPED_TRACE(c.servlet);
    EXPECT_EQ(url.rfind(c.prefix + "&", 0), 0u) << url;
    EXPECT_NE(url.find("&TIMEZONE=GMT+05:30"), std::string::npos) << url;
    EXPECT_NE(url.find("&APPSESSIONID=a%2Bb/c%3Dd"), std::string::npos) << url;
    EXPECT_EQ(url.find("CATEGORYID"), std::string::npos) << url;
  }
}

TEST(AutomationManagerURLTest, EncodingKeepsLettersDigitsAndUnreserved) {
  EXPECT_EQ(VISAutomationManagerCommunication::URLEncode("Müller ß-._~/?&=+"),
            "Müller%20ß-._~/?%26%3D%2B");
}

// ASCII text takes a path of its own; it must encode every character as the text toolkit does.
TEST(AutomationManagerURLTest, ASCIIIsEncodedAsTheTextToolkitEncodesIt) {
  for (int c = 0; c < 0x80; ++c) {
    std::string text = std::string("a") + static_cast<char>(c) + "Z9";
    EXPECT_EQ(VISAutomationManagerCommunication::URLEncode(text), VISStringHelpers::URLEncode(text))
        << "character " << c;
  }
  EXPECT_EQ(VISAutomationManagerCommunication::URLEncode(""), "");
}

TEST(AutomationManagerURLTest, SanitizedNamesStayInsideTheFolder) {
  struct Case {
    std::string name, cleaned;
  };
  for (const Case& c :
       {Case{"a/b:c.docx", "a b c.docx"}, Case{"..", "Untitled"}, Case{".", "Untitled"},
        Case{"", "Untitled"}, Case{"/", " "}, Case{"../../etc/passwd", ".. .. etc passwd"},
        Case{std::string("x\0y", 3), "x y"}}) {
    EXPECT_EQ(VISAutomationManagerCommunication::sanitizeFileName(c.name), c.cleaned);
  }
}

TEST(AutomationManagerHelpersTest, ScrambleRoundTripAndErrors) {
  for (long value : {1L, 42L, 1001L, 2147483647L}) {
    std::string encoded;
    ASSERT_TRUE(VISAutomationManagerHelpers::encode(std::to_string(value), &encoded));
    EXPECT_NE(encoded, std::to_string(value));
    long decoded = -1;
    ASSERT_TRUE(VISAutomationManagerHelpers::decode(encoded, &decoded));
    EXPECT_EQ(decoded, value);
  }
  VISError error;
  long decoded = 5;
  EXPECT_FALSE(VISAutomationManagerHelpers::decode(std::string(""), &decoded, &error));
  EXPECT_EQ(error.code, 1000);
  EXPECT_EQ(error.description, "value must be set");
  EXPECT_EQ(decoded, 0);
  EXPECT_FALSE(VISAutomationManagerHelpers::decode(std::string("12"), &decoded, &error));
  EXPECT_EQ(error.code, 1002);
  EXPECT_EQ(error.description, "Not a valid Automation Manager number: 12");
  EXPECT_FALSE(VISAutomationManagerHelpers::encode(std::nullopt, nullptr, &error));
  EXPECT_EQ(error.code, 1000);
}

TEST(AutomationManagerHelpersTest, TimeZoneTexts) {
  EXPECT_EQ(VISAutomationManagerHelpers::timeZoneOffsetForSeconds(5 * 3600 + 1800), "GMT+05:30");
  EXPECT_EQ(VISAutomationManagerHelpers::timeZoneOffsetForSeconds(-5 * 3600), "GMT-05:00");
  EXPECT_EQ(VISAutomationManagerHelpers::timeZoneOffsetForSeconds(0), "GMT+00:00");
  EXPECT_EQ(VISAutomationManagerHelpers::timeZoneOffsetFor(std::nullopt), "GMT+00:00");
  EXPECT_EQ(VISAutomationManagerHelpers::timeZoneOffsetFor(std::string("Asia/Kolkata")),
            "GMT+05:30");
}

TEST_F(AutomationManagerTest, EveryCommandAsTheServerReceivedIt) {
  auto edit = libraryDocument("7", VISDocumentEditAccess);
  auto view = libraryDocument("7", VISDocumentViewAccess);
  struct Case {
    std::string command;
    std::function<bool()> call;
    std::map<std::string, std::string> parameters;
    std::string method;
  };
  std::string text;
  bool state = false;
  VISDownloadedFile document;
  const std::vector<Case> cases = {
      {"AM_ASGT", [&] { return client->getSystemSettings(&text); }, {}, "GET"},
      {"AM_LMGT",
       [&] { return client->getLocalizationTokens(&text); },
       {{"FILTER", "ODA_*"}},
       "GET"},
      {"AM_PRXY", [&] { return client->getSessionState(&state); }, {}, "GET"},
      {"ODA_SET_PORT",
       [&] { return client->notifyOrviaDesktopAgentPortSuccess(65535); },
       {{"PORT", "65535"}},
       "GET"},
      {"AM_DNAM",
       [&] { return client->getDocumentFileName(&text, view); },
       {{"SOURCE", "DOCLIB"}, {"DOCUMENTID", "7"}},
       "GET"},
      {"AM_GDOC",
       [&] {
         return client->downloadDocument(view, "r.docx", downloads.path(), fileIO, &document);
       },
       {{"SOURCE", "DOCLIB"}, {"DOCUMENTID", "7"}},
       "GET"},
      {"AM_EDOC",
       [&] {
         return client->downloadDocument(edit, "r.docx", downloads.path(), fileIO, &document);
       },
       {{"SOURCE", "DOCLIB"}, {"DOCUMENTID", "7"}},
       "GET"},
      {"AM_RDOC",
       [&] { return client->unlockDocument(edit); },
       {{"SOURCE", "DOCLIB"}, {"DOCUMENTID", "7"}},
       "GET"},
      {"AM_PDOC",
       [&] { return client->updateDocument(edit, "changed"); },
       {{"SOURCE", "DOCLIB"}, {"DOCUMENTID", "7"}, {"RELEASE", "true"}},
       "POST"},
      {"AM_DOCLIB_UPLOAD_COMPLETE",
       [&] { return client->documentLibraryUploadComplete(R"({"generalError":"","files":[]})"); },
       {},
       "POST"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    server->clearRequests();
    ASSERT_TRUE(c.call());
    auto received = server->lastRequest();
    EXPECT_EQ(received["method"], c.method);
    EXPECT_EQ(received["path"], "/orvia/automationmanager");
    EXPECT_EQ(received["query"]["CMD"], c.command);
    for (const auto& [key, value] : c.parameters) EXPECT_EQ(received["query"][key], value) << key;
    EXPECT_EQ(received["userId"], 42);
    EXPECT_EQ(received["domainId"], 7);
    EXPECT_EQ(received["domainProfileId"], 3);
    EXPECT_EQ(received["query"]["LANGUAGEID"], "1");
    EXPECT_EQ(received["query"]["APPSESSIONID"], "SESSION-1234");
    EXPECT_EQ(received["cookies"]["JSESSIONID"], "SESSION-1234");
    EXPECT_EQ(recordedHeader(received, "Host").value_or("").rfind("127.0.0.1", 0), 0u);
    std::string raw = received["rawQuery"];
    EXPECT_EQ(raw.front(), '&');
    EXPECT_NE(raw.find("&TIMEZONE=GMT+05:30"), std::string::npos);
  }
}

TEST_F(AutomationManagerTest, AnswersAreInterpreted) {
  std::string text;
  ASSERT_TRUE(client->getSystemSettings(&text));
  EXPECT_EQ(text, R"({"odaSettings":{"softwareUpdatePrompt":true}})");
  ASSERT_TRUE(client->getLocalizationTokens(&text));
  EXPECT_EQ(text, "ODA_CONNECTING=Verbinde\n");
  bool state = false;
  ASSERT_TRUE(client->getSessionState(&state));
  EXPECT_TRUE(state);
  EXPECT_EQ(client->uniqueName(), server->servletURL() + "-7-42");
}

TEST_F(AutomationManagerTest, NonOKAnswersCarryTheirStatus) {
  auto edit = libraryDocument("7", VISDocumentEditAccess);
  VISDownloadedFile document;
  struct Case {
    std::string command;
    int status;
    std::function<bool(VISError*)> call;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"AM_ASGT", 500, [&](VISError* e) { return client->getSystemSettings(nullptr, e); },
       "HTTP 500 - Internal Server Error"},
      {"AM_EDOC", 403,
       [&](VISError* e) {
         return client->downloadDocument(edit, "r.docx", downloads.path(), fileIO, &document, e);
       },
       "HTTP 403 - Forbidden"},
      {"AM_PDOC", 403, [&](VISError* e) { return client->updateDocument(edit, "x", e); },
       "HTTP 403 - Forbidden"},
      {"AM_PDOC", 500, [&](VISError* e) { return client->updateDocument(edit, "x", e); },
       "HTTP 500 - Internal Server Error"},
      {"AM_PRXY", 500,
       [&](VISError* e) {
         bool s = true;
         return client->getSessionState(&s, e);
       },
       "HTTP 500 - Internal Server Error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + " " + std::to_string(c.status));
    server->injectFailure(c.command, c.status);
    VISError error;
    EXPECT_FALSE(c.call(&error));
    EXPECT_EQ(error.code, c.status);
    EXPECT_EQ(error.description, c.text);
  }
  EXPECT_FALSE(std::filesystem::exists(downloads.path() / "r.docx"));
}

TEST_F(AutomationManagerTest, SessionOverIsAValidAnswer) {
  server->control("POST", "/_fake/session", R"({"valid":false})");
  bool state = true;
  VISError error = VISError::make("x", 1, "stale");
  EXPECT_TRUE(client->getSessionState(&state, &error));
  EXPECT_FALSE(state);
  EXPECT_TRUE(error.empty());
  // The upload of a document whose session has ended is refused with 403.
  EXPECT_FALSE(client->updateDocument(libraryDocument("7", VISDocumentEditAccess), "x", &error));
  EXPECT_EQ(error.code, 403);
}

TEST_F(AutomationManagerTest, EditLockOfAnotherUserGives403) {
  server->control("POST", "/_fake/lock", R"({"key":"7","owner":"another user"})");
  VISDownloadedFile document;
  VISError error;
  EXPECT_FALSE(client->downloadDocument(libraryDocument("7", VISDocumentEditAccess),
                                        downloads.path(), fileIO, &document, &error));
  EXPECT_EQ(error.code, 403);
  EXPECT_EQ(error.description, "HTTP 403 - Forbidden");
  EXPECT_TRUE(document.path.empty());
  // Viewing needs no lock.
  EXPECT_TRUE(client->downloadDocument(libraryDocument("7", VISDocumentViewAccess),
                                       downloads.path(), fileIO, &document, &error));
}

TEST_F(AutomationManagerTest, EditDownloadUploadAndRelease) {
  auto edit = libraryDocument("7", VISDocumentEditAccess);
  VISDownloadedFile document;
  ASSERT_TRUE(client->downloadDocument(edit, downloads.path(), fileIO, &document));
  EXPECT_EQ(readFile(downloads.path() / "report.docx"), "original report");
  EXPECT_EQ(document.name, "report.docx");
  EXPECT_EQ(server->controlJSON("/_fake/locks")["7"], "user:42");
  ASSERT_TRUE(client->updateDocument(edit, "new content"));
  auto versions = server->controlJSON("/_fake/documents/7/versions");
  ASSERT_EQ(versions.size(), 2u);
  EXPECT_EQ(versions[1]["base64"], base64("new content"));
  EXPECT_TRUE(server->controlJSON("/_fake/locks").empty());
}

TEST_F(AutomationManagerTest, DocumentArgumentsAreCheckedBeforeSending) {
  struct Case {
    std::function<bool(VISError*)> call;
    long code;
    std::string text;
  };
  auto view = libraryDocument("7", VISDocumentViewAccess);
  VISDownloadedFile document;
  const std::vector<Case> cases = {
      {[&](VISError* e) { return client->unlockDocument(std::nullopt, e); }, 1000,
       "unlockDocument: the payload is nil"},
      {[&](VISError* e) { return client->updateDocument(std::nullopt, "x", e); }, 1000,
       "updateDocument: the payload is nil"},
      {[&](VISError* e) { return client->updateDocument(view, "x", e); }, 1011,
       "updateDocument: the documentIdentifier did not have access type: VISDocumentEditAccess"},
      {[&](VISError* e) {
         return client->downloadDocument(libraryDocument("7", 5), "x", downloads.path(), fileIO,
                                         &document, e);
       },
       1002, "servletCommandForDocumentAccessType: Unknown access type: 5"},
      {[&](VISError* e) {
         return client->createDocument(nullptr, "a.pdf", "1", "USERID1", "42", std::nullopt, e);
       },
       1000, "createDocument: data is nil"},
      {[&](VISError* e) { return client->notifyOrviaDesktopAgentPortSuccess(std::nullopt, e); },
       1000, "The port was nil. Must be between 1 and 65535 inclusive."},
      {[&](VISError* e) { return client->notifyOrviaDesktopAgentPortSuccess(0, e); }, 1002,
       "The port was out of range: 0. Must be between 1 and 65535 inclusive."},
      {[&](VISError* e) { return client->notifyOrviaDesktopAgentPortSuccess(65536, e); }, 1002,
       "The port was out of range: 65536. Must be between 1 and 65535 inclusive."},
      {[&](VISError* e) { return client->notifyOrviaDesktopAgentPortFailure(-1, e); }, 1002,
       "The port failure code was out of range: -1"},
      {[&](VISError* e) { return client->notifyOrviaDesktopAgentPortFailure(-5, e); }, 1002,
       "The port failure code was out of range: -5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    VISError error;
    EXPECT_FALSE(c.call(&error));
    EXPECT_EQ(error.code, c.code);
    EXPECT_EQ(error.description, c.text);
  }
  EXPECT_TRUE(server->requests().empty());
}

TEST_F(AutomationManagerTest, PortCodesAreRecorded) {
  for (long code : {-2L, -3L, -4L}) EXPECT_TRUE(client->notifyOrviaDesktopAgentPortFailure(code));
  EXPECT_TRUE(client->notifyOrviaDesktopAgentPortSuccess(50123));
  EXPECT_EQ(server->controlJSON("/_fake/ports"), nlohmann::json::parse("[-2,-3,-4,50123]"));
}

TEST_F(AutomationManagerTest, NamesFromTheServer) {
  struct Case {
    std::string name;
    bool base64;
  };
  for (const Case& c :
       {Case{"Lebenslauf Müller ✓ 𝄞.docx", true}, Case{"B64 plain name.txt", false}}) {
    server->putDocument("9", c.name, "content", c.base64);
    std::string name;
    ASSERT_TRUE(client->getDocumentFileName(&name, libraryDocument("9", VISDocumentViewAccess)));
    EXPECT_EQ(name, c.name);
  }
  // The prefix marks Base64 whatever follows: text that is none fails instead of giving garbage.
  for (const std::string& body :
       {std::string("B64ENCODED_lit*ral"), "B64ENCODED_" + base64("abc")}) {
    std::string name;
    VISError error;
    server->putDocument("10", body, "x", false);
    EXPECT_FALSE(
        client->getDocumentFileName(&name, libraryDocument("10", VISDocumentViewAccess), &error));
    EXPECT_EQ(error.code, 1008);
  }
}

TEST_F(AutomationManagerTest, FileWrittenUnderSanitisedNameRecordKeepsServerName) {
  for (auto [serverName, fileName] : std::vector<std::pair<std::string, std::string>>{
           {"a/b:c.docx", "a b c.docx"}, {"..", "Untitled"}}) {
    server->putDocument("11", serverName, "data of " + serverName);
    VISDownloadedFile document;
    ASSERT_TRUE(client->downloadDocument(libraryDocument("11", VISDocumentViewAccess),
                                         downloads.path(), fileIO, &document));
    EXPECT_EQ(document.path, downloads.path() / fileName);
    EXPECT_EQ(readFile(downloads.path() / fileName), "data of " + serverName);
    EXPECT_EQ(document.name, serverName);
  }
}

TEST_F(AutomationManagerTest, CreateDocumentRoundTripsTheScrambledId) {
  struct Case {
    std::string file, name, ext;
  };
  long expected = 1001;
  for (const Case& c :
       {Case{"cv.final.docx", "cv.final", "docx"}, Case{"noext", "Untitled", "dat"}}) {
    long id = 0;
    ASSERT_TRUE(client->createDocument(&id, c.file, "1", "USERID1", "42", std::string("PDFDATA")));
    EXPECT_EQ(id, expected++);
    auto received = server->lastRequest();
    EXPECT_EQ(received["method"], "POST");
    EXPECT_EQ(received["query"]["DOCNAME"], c.name);
    EXPECT_EQ(received["query"]["DOCEXT"], c.ext);
    EXPECT_EQ(received["query"]["SOURCE"], "DOCLIB");
    EXPECT_EQ(received["query"]["CATEGORYID"], "1");
    EXPECT_EQ(received["query"]["USERID1"], "42");
    EXPECT_EQ(recordedHeader(received, "Content-Type"), "multipart/form-data");
    EXPECT_EQ(received["cookies"]["JSESSIONID"], "SESSION-1234");
    EXPECT_EQ(received["bodyBase64"], base64("PDFDATA"));
  }
  server->injectFailure("AM_PDOC", 500);
  VISError error;
  EXPECT_FALSE(
      client->createDocument(nullptr, "a.pdf", "1", "USERID1", "42", std::string("x"), &error));
  EXPECT_EQ(error.code, 500);
}

TEST_F(AutomationManagerTest, UploadCompletePostsTheJSONAsItIs) {
  const std::string json = R"({"generalError":"boom","files":[]})";
  ASSERT_TRUE(client->documentLibraryUploadComplete(json));
  auto bodies = server->controlJSON("/_fake/upload-complete");
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_EQ(bodies[0], json);
  EXPECT_EQ(recordedHeader(server->lastRequest(), "Content-Type"), "application/json");
}

TEST_F(AutomationManagerTest, ResourcesBesideTheServlet) {
  VISPath file;
  ASSERT_TRUE(client->getResource("certificates/ca.cer", downloads.path(), fileIO, &file));
  EXPECT_EQ(file, downloads.path() / "ca.cer");
  EXPECT_EQ(readFile(file), "-----BEGIN CERTIFICATE-----");
  auto received = server->lastRequest();
  EXPECT_EQ(received["path"], "/orvia/certificates/ca.cer");
  EXPECT_EQ(received["rawQuery"], "");
  EXPECT_EQ(received["cookies"]["JSESSIONID"], "SESSION-1234");

  VISError error;
  EXPECT_FALSE(client->getResource("missing.pfx", downloads.path(), fileIO, &file, &error));
  EXPECT_EQ(error.code, 404);
  EXPECT_EQ(error.description, "HTTP 404 - Not Found");
  EXPECT_FALSE(std::filesystem::exists(downloads.path() / "missing.pfx"));
}

TEST_F(AutomationManagerTest, InternetDownloadsAreNamed) {
  auto escape = [](const std::string& text) {
    char* escaped = curl_easy_escape(nullptr, text.c_str(), static_cast<int>(text.size()));
    std::string result = escaped;
    curl_free(escaped);
    return result;
  };
  struct Case {
    std::string path, disposition, name;
  };
  const std::vector<Case> cases = {
      {"/internet/cv.pdf", "attachment; filename=\"Lebenslauf.pdf\"", "Lebenslauf.pdf"},
      {"/internet/cv.pdf", "attachment; filename=\"=?UTF-8?B?" + base64("Zeugnis Ä.pdf") + "?=\"",
       "Zeugnis Ä.pdf"},
      {"/internet/cv.pdf",
       "attachment; filename=\"=?UTF-8?B?" + base64("Zeugnis Ö.pdf").insert(8, " *") + "?=\"",
       "Zeugnis Ö.pdf"},
      {"/internet/cv.pdf", "", "cv.pdf"},
      {"/internet/download", "", "Untitled.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string url = server->base() + c.path;
    if (!c.disposition.empty()) url += "?cd=" + escape(c.disposition);
    std::shared_ptr<VISLoadedResource> resource;
    VISError error;
    ASSERT_TRUE(client->retrieveFromInternet(&resource, url, &error)) << error.description;
    EXPECT_EQ(resource->displayName(), c.name);
    EXPECT_FALSE(server->lastRequest()["cookies"].contains("JSESSIONID"));
  }
  std::shared_ptr<VISLoadedResource> resource;
  VISError error;
  EXPECT_FALSE(client->retrieveFromInternet(&resource, server->base() + "/internet/none", &error));
  EXPECT_EQ(error.code, 404);
}

TEST(FakeOrviaServerLogTest, SessionIdsAreMaskedInTheLogFile) {
  TemporaryFolder root;
  writeFile(root.path() / "settings.json", R"({"odaSettings":{}})");
  std::string logFile = (root.path() / "requests.jsonl").string();
  FakeOrviaServerProcess server(root.path(), {"--log", logFile});
  auto identity = std::make_shared<FakeIdentity>();
  identity->url = server.servletURL();
  identity->session = "secret+session/0123456789";
  VISAutomationManagerCommunication client(identity, std::make_shared<VISHTTPOrviaServer>());
  ASSERT_TRUE(client.getSystemSettings(nullptr));
  // The request log of the control API keeps the value for the tests that check it.
  EXPECT_EQ(server.lastRequest()["cookies"]["JSESSIONID"], identity->session);
  std::string logged = readFile(logFile);
  ASSERT_NE(logged.find("AM_ASGT"), std::string::npos) << logged;
  for (const std::string& form :
       {identity->session, std::string("secret%2Bsession"), std::string("0123456789")}) {
    EXPECT_EQ(logged.find(form), std::string::npos) << form << " in " << logged;
  }
  EXPECT_NE(logged.find("secr****"), std::string::npos) << logged;
}
