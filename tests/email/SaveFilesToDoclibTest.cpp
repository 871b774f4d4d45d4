// The CV import against a loopback server that is both the Orvia server and the internet:
// what hostile addresses, files and servers do to the job.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "EmailTestSupport.h"
#include "email/VISEmailRegistration.h"
#include "email/VISSaveFilesToDoclib.h"
#include "email/VISSaveFilesToDoclibPayload.h"
#include "foundation/VISFileIOWrapper.h"
#include "foundation/VISSystemWrapper.h"
#include "server/VISAutomationManagerCommunication.h"
#include "server/VISAutomationManagerHelpers.h"
#include "server/VISDownloadLimits.h"
#include "server/VISHTTPOrviaServer.h"
#include "support/VISFakeApplication.h"
#include "support/VISFakeIdentifier.h"
#include "support/VISLoopbackHTTPServer.h"
#include "support/VISRecordingLog.h"
#include "support/VISScopedEnvironment.h"
#include "support/VISTemporaryFolder.h"

namespace {

namespace fs = std::filesystem;
using vistest::VISLoopbackHTTPServer;
using Request = VISLoopbackHTTPServer::Request;
using Connection = VISLoopbackHTTPServer::Connection;
using Route = std::function<bool(const Request&, const Connection&)>;

// Each extra header must bring its own line end, as in "Location: /x\r\n", because the blank line
// that closes the head follows directly. The length is taken from the body, so the client knows
// where the answer ends.
std::string answer(int status, const std::string& reason, const std::string& body,
                   const std::string& headers = "") {
  return "HTTP/1.1 " + std::to_string(status) + " " + reason +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + headers + "\r\n" + body;
}

// The key is searched with its '?' or '&' and its '=', so "NAME" does not match inside "DOCNAME".
// In "/x?CMD=AM_PDOC&DOCNAME=cv" the key CMD is found at 2, its value starts at 2 + 3 + 2 = 7 and
// ends before the '&' at 14. The value is returned without percent-decoding, and a missing key
// gives "".
std::string queryValue(const std::string& target, const std::string& key) {
  std::size_t at = target.find("?" + key + "=");
  if (at == std::string::npos) at = target.find("&" + key + "=");
  if (at == std::string::npos) return "";
  at += key.size() + 2;
  // For the last value find gives npos; the count is then huge and substr cuts it at the end of
  // the text.
  return target.substr(at, target.find('&', at) - at);
}

class JobsFolder : public vistest::VISFakeApplication {
 public:
  explicit JobsFolder(VISPath root) : root_(std::move(root)) {}
  // Puts the job's working files inside the test's temporary folder.
  std::optional<VISPath> jobsPath() const override { return root_ / "Jobs"; }

 private:
  VISPath root_;
};

// What the Orvia server received of one new document.
struct Created {
  std::string name;
  // The size of the whole body. It is kept apart from the text because the servlet stores no more
  // than 64 bytes of each document.
  std::size_t bytes;
  std::string start;  // its first bytes
};

// The cases of the table prepare the fixture themselves, so its members are open to them.
class SaveFilesToDoclibTest : public ::testing::Test {
 public:
  void SetUp() override { VISEmailRegistration::registerClasses(); }

  // The server side: the servlet, and the internet addresses the test routes.
  bool serve(const Request& request, const Connection& connection) {
    // Requests for the Orvia server are told apart by path alone, since both roles share one
    // address and port.
    if (request.target.rfind("/orvia/automationmanager?", 0) == 0) {
      return servlet(request, connection);
    }
    Route route;
    {
      // The handler is copied under the lock and called after it is released. Handlers such as the
      // endless one run until the client gives up, and would otherwise block the servlet and the
      // test for that time.
      std::lock_guard lock(mutex);
      for (const auto& [prefix, handler] : routes) {
        // The search goes on after a match, so the last one wins. The map is sorted, which puts a
        // longer prefix after a shorter one: with "/a" and "/a/b" routed, "/a/b/c" goes to "/a/b".
        if (request.target.rfind(prefix, 0) == 0) route = handler;
      }
    }
    if (route) return route(request, connection);
    return connection.send(answer(404, "Not Found", "none"));
  }

  // Plays the two commands the import needs: AM_PDOC stores a document and answers with its
  // encoded id, and AM_DOCLIB_UPLOAD_COMPLETE delivers the results as JSON. Another command is
  // answered with 400.
  bool servlet(const Request& request, const Connection& connection) {
    std::string command = queryValue(request.target, "CMD");
    std::lock_guard lock(mutex);
    if (command == "AM_PDOC") {
      // Refused before it is recorded, so a refused document does not appear in created.
      if (refuseDocuments) return connection.send(answer(500, "Internal Server Error", "<html/>"));
      created.push_back(
          {queryValue(request.target, "DOCNAME") + "." + queryValue(request.target, "DOCEXT"),
           request.bodySize, request.body.substr(0, 64)});
      // The document is already in the list, so the first id is 1001. Ids above 1000 cannot be
      // confused with the 0 that a failed file reports.
      std::string id;
      (void)VISAutomationManagerHelpers::encode(std::to_string(1000 + created.size()), &id);
      return connection.send(answer(200, "OK", id));
    }
    if (command == "AM_DOCLIB_UPLOAD_COMPLETE") {
      summaries.push_back(nlohmann::json::parse(request.body));
      return connection.send(answer(200, "OK", "OK"));
    }
    return connection.send(answer(400, "Bad Request", ""));
  }

  void route(const std::string& prefix, Route handler) {
    // Routes are added by the test but read while the server handles requests, hence the lock. A
    // second handler for the same prefix replaces the first.
    std::lock_guard lock(mutex);
    routes[prefix] = std::move(handler);
  }

  // Runs one import of these addresses; the results the server was sent.
  nlohmann::json import(const std::vector<std::string>& urls) {
    // Each string becomes an optional that holds a value, so "" is an item with an empty address,
    // not an item without one.
    auto payload = vistest::importPayload({urls.begin(), urls.end()});
    VISJobContext context;
    context.fileIO = std::make_shared<VISFileIOWrapper>();
    context.system = std::make_shared<VISSystemWrapper>();
    context.application = std::make_shared<JobsFolder>(folder.path());
    context.logger = log;
    context.orviaServer = std::make_shared<VISHTTPOrviaServer>();
    context.communications = [](std::shared_ptr<VISWebServiceIdentifier> identity,
                                std::shared_ptr<VISHTTPOrviaServers> orviaServer) {
      return std::make_shared<VISAutomationManagerCommunication>(identity, orviaServer);
    };
    auto job = std::make_shared<VISSaveFilesToDoclib>(payload, identity, context);
    job->execute();
    // Checked for failed imports as well: whatever happened to the addresses, the folder must be
    // gone when execute returns.
    EXPECT_FALSE(fs::exists(job->jobFolder())) << "the downloads went with the job's folder";
    // Taken after the job has run, because the servlet needs the same mutex to answer it; held
    // earlier, it would leave the job waiting for its answers.
    std::lock_guard lock(mutex);
    // Without a summary the callers get an empty array, and their check of the size fails instead
    // of back() being called on an empty vector.
    if (summaries.empty()) return nlohmann::json::array();
    return summaries.back()["files"];
  }

  vistest::VISTemporaryFolder folder{"vis-cv-import"};
  std::mutex mutex;
  std::map<std::string, Route> routes;
  std::vector<Created> created;
  std::vector<nlohmann::json> summaries;
  // Holds for each document of the test, so the file after the refused one is refused too.
  bool refuseDocuments = false;
  // Declared after the mutex, the routes and the lists its callback uses, so it is built after
  // them and destroyed before them. The identity below needs its origin and must follow it.
  VISLoopbackHTTPServer server{
      [this](const Request& r, const Connection& c) { return serve(r, c); }};
  std::shared_ptr<vistest::VISFakeIdentifier> identity =
      std::make_shared<vistest::VISFakeIdentifier>(server.origin() + "/orvia/automationmanager", 42,
                                                   7);
  std::shared_ptr<vistest::VISRecordingLog> log = std::make_shared<vistest::VISRecordingLog>();
  // Small limits, so that the hostile cases end quickly.
  vistest::VISScopedEnvironment maxBytes{VISDownloadLimits::kMaxBytesEnvironmentVariable,
                                         std::string("1048576")};
  // The number of seconds a transfer may stay too slow before it is given up.
  vistest::VISScopedEnvironment lowSpeed{VISDownloadLimits::kLowSpeedSecondsEnvironmentVariable,
                                         std::string("2")};
};

// Sends zeros until the peer goes away.
bool endless(const Connection& connection, const std::string& head) {
  if (!connection.send(head)) return false;
  const std::string zeros(65536, '\0');
  // Ends when a send fails, that is, when the client has closed the connection. A client that kept
  // reading without a limit would keep this loop and the test running. With blocks of 64 KiB the
  // limit of 1048576 bytes is reached after 16 of them.
  while (connection.send(zeros)) {
  }
  return false;
}

// The address comes from a function because it often holds the port of the server or the path of
// the temporary folder, which are known only once the fixture exists.
struct ImportCase {
  const char* name;
  // Prepares the case and gives the address to import.
  std::function<std::string(SaveFilesToDoclibTest&)> prepare;
  std::string error;  // "" for a document made; otherwise what the result's error begins with
  // When set, the address must have made a document that begins with this text.
  std::string documentStart = "";
};

void PrintTo(const ImportCase& c, std::ostream* out) {
  *out << c.name;
}

// Both texts must be defined before the table, which copies them while it is initialised. The two
// blanks after "item:" belong to the message.
const std::string kNotRegular = "Error - cannot process this item:  Not a regular file: ";
const std::string kTooLarge = "The answer is larger than 1048576 bytes";

// The rows cover local paths, servers that send too much or too slowly, redirects, other schemes
// and refusals by status. The expected errors are beginnings of messages, as the rest may hold a
// path or a number that differs from run to run.
const ImportCase kCases[] = {
    {"DevZero", [](SaveFilesToDoclibTest&) { return std::string("file:///dev/zero"); },
     kNotRegular + "/dev/zero"},
    {"Fifo",
     [](SaveFilesToDoclibTest& t) {
       fs::path fifo = t.folder.path() / "cv.fifo";
       // A plain open of a FIFO for reading waits until somebody writes to it. Nobody does here,
       // so the job has to find out the kind of file without such an open or it would hang.
       EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
       return "file://" + fifo.string();
     },
     kNotRegular},
    {"Folder", [](SaveFilesToDoclibTest& t) { return "file://" + t.folder.path().string(); },
     kNotRegular},
    {"LocalFileOverTheLimit",
     [](SaveFilesToDoclibTest& t) {
       fs::path big = t.folder.path() / "big.pdf";
       // One byte more than the limit allows. The temporary stream is closed at the end of the
       // statement, so the file is complete before the import reads it.
       std::ofstream(big) << std::string(1048577, 'x');
       return "file://" + big.string();
     },
     "Error - cannot process this item:  The file is larger than 1048576 bytes: "},
    {"LocalFile",
     [](SaveFilesToDoclibTest& t) {
       std::ofstream(t.folder.path() / "cv.txt") << "local cv";
       return "file://" + (t.folder.path() / "cv.txt").string();
     },
     "", "local cv"},
    {"EndlessBody",
     [](SaveFilesToDoclibTest& t) {
       // Without a Content-Length the body lasts until the connection closes, so the client can
       // notice the excess only by counting what it receives.
       t.route("/endless", [](const Request&, const Connection& c) {
         return endless(c, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
       });
       return t.server.origin() + "/endless/cv.pdf";
     },
     kTooLarge},
    {"AnnouncesTenGigabytes",
     [](SaveFilesToDoclibTest& t) {
       // Announces 10 x 1024^3 bytes, so here the size is known from the head before any of the
       // body is read. The error must be the same as for the body without a length.
       t.route("/huge", [](const Request&, const Connection& c) {
         return endless(c, "HTTP/1.1 200 OK\r\nContent-Length: 10737418240\r\n\r\n");
       });
       return t.server.origin() + "/huge/cv.pdf";
     },
     kTooLarge},
    {"TwoBytesASecond",
     [](SaveFilesToDoclibTest& t) {
       t.route("/slow", [&t](const Request&, const Connection& c) {
         if (!c.send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n")) return false;
         // Two bytes a second, for as long as the client listens.
         for (int i = 0; i < 200 && !t.server.stopping(); ++i) {
           if (!c.send("xx")) return false;
           std::this_thread::sleep_for(std::chrono::seconds(1));
         }
         return false;
       });
       return t.server.origin() + "/slow/cv.pdf";
     },
     "Operation too slow"},
    {"Found302",
     [](SaveFilesToDoclibTest& t) {
       // The location is a path without a host, so the client has to resolve it against the
       // address it asked first.
       t.route("/moved", [](const Request&, const Connection& c) {
         return c.send(answer(302, "Found", "", "Location: /files/cv.txt\r\n"));
       });
       t.route("/files/cv.txt", [](const Request&, const Connection& c) {
         return c.send(answer(200, "OK", "web cv"));
       });
       return t.server.origin() + "/moved";
     },
     "", "web cv"},
    {"SixRedirects",
     [](SaveFilesToDoclibTest& t) {
       t.route("/hop/", [](const Request& r, const Connection& c) {
         // The number after "/hop/" (five characters) is raised by one in each answer, so the
         // chain has no end. "/hop/0" to "/hop/5" each redirect, and the sixth redirect is the one
         // over the limit of 5.
         int hop = std::stoi(r.target.substr(5));
         return c.send(
             answer(302, "Found", "", "Location: /hop/" + std::to_string(hop + 1) + "\r\n"));
       });
       return t.server.origin() + "/hop/0";
     },
     "Maximum (5) redirects followed"},
    {"RedirectToAFile",
     [](SaveFilesToDoclibTest& t) {
       // A file address is accepted when the page names it directly, as in LocalFile, but a web
       // server must not be able to lead the client to one.
       t.route("/elsewhere", [](const Request&, const Connection& c) {
         return c.send(answer(302, "Found", "", "Location: file:///etc/passwd\r\n"));
       });
       return t.server.origin() + "/elsewhere";
     },
     "Protocol \"file\" not supported"},
    {"AnotherScheme", [](SaveFilesToDoclibTest&) { return std::string("ftp://127.0.0.1/cv.pdf"); },
     "Protocol \"ftp\" not supported"},
    {"DownloadAnswered500",
     [](SaveFilesToDoclibTest& t) {
       // The answer has a body, which must not be stored as if it were the document.
       t.route("/broken", [](const Request&, const Connection& c) {
         return c.send(answer(500, "Internal Server Error", "<html>Failure</html>"));
       });
       return t.server.origin() + "/broken/cv.pdf";
     },
     "HTTP status code: 500"},
    {"DocumentRefused500",
     [](SaveFilesToDoclibTest& t) {
       // Here the download works and the upload fails, so the error comes from the other half of
       // the import.
       t.refuseDocuments = true;
       std::ofstream(t.folder.path() / "cv.txt") << "local cv";
       return "file://" + (t.folder.path() / "cv.txt").string();
     },
     "HTTP status code: 500"},
    {"EmptyURL", [](SaveFilesToDoclibTest&) { return std::string(); }, "Invalid URI"},
};

// The parameter is added in a subclass, which leaves the base fixture usable for the plain test at
// the end.
class SaveFilesToDoclibRows : public SaveFilesToDoclibTest,
                              public testing::WithParamInterface<ImportCase> {};

TEST_P(SaveFilesToDoclibRows, EachAddressEndsWithItsResultAndTheNextFileIsStillImported) {
  const ImportCase& c = GetParam();
  // Runs before the import because it may create files, add routes or make the server refuse
  // documents.
  std::string url = c.prepare(*this);
  std::ofstream(folder.path() / "next.txt") << "the next cv";
  // The good file comes second, so it is imported only if the job goes on after the first address
  // has failed.
  nlohmann::json files = import({url, "file://" + (folder.path() / "next.txt").string()});
  ASSERT_EQ(files.size(), 2u);
  // Results are expected in the order of the addresses, each with its address unchanged.
  EXPECT_EQ(files[0]["url"], url);
  const std::string error = files[0]["error"];
  if (c.error.empty()) {
    EXPECT_EQ(error, "");
    EXPECT_GT(files[0]["documentId"].get<long>(), 1000);
  } else {
    // rfind with position 0 looks for the text at the very beginning and nowhere else, so this
    // means "starts with".
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    EXPECT_EQ(files[0]["documentId"], 0);
  }
  // The name is a plain character pointer; the std::string makes this a comparison of text, not of
  // pointers. This row is left out because its server refuses the second file as well.
  if (c.name != std::string("DocumentRefused500")) {
    EXPECT_EQ(files[1]["error"], "");
    // import has released its own lock by now, so the mutex, which is not recursive, can be taken
    // again.
    std::lock_guard lock(mutex);
    ASSERT_FALSE(created.empty());
    EXPECT_EQ(created.back().start, "the next cv");
    if (!c.documentStart.empty()) {
      // The failed rows leave one document, the good ones two, and the first must come from the
      // address under test.
      ASSERT_EQ(created.size(), 2u);
      EXPECT_EQ(created[0].start, c.documentStart);
    } else {
      EXPECT_EQ(created.size(), 1u) << "nothing of the failed address reached the library";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Addresses, SaveFilesToDoclibRows, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ImportCase>& info) {
                           return std::string(info.param.name);
                         });

// Reads the highest resident memory the process has had so far, in KiB, from Linux's status file.
// In a line such as "VmHWM:   5120 kB" the number starts after six characters; stol skips the
// blanks before it and stops at the unit. Without such a line the result is 0.
long peakResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

TEST_F(SaveFilesToDoclibTest, ALargeFileGoesToTheServerWithoutACopyInMemory) {
  // Lifts the fixture's limit of 1 MiB for this test; the file of 200 MiB would otherwise be
  // refused before any upload.
  vistest::VISScopedEnvironment noSmallLimit{VISDownloadLimits::kMaxBytesEnvironmentVariable,
                                             std::nullopt};
  // 200 x 1048576 = 209715200 bytes; the size_t keeps the shift from being done in int.
  const std::size_t size = std::size_t{200} << 20;
  fs::path file = folder.path() / "large.pdf";
  { std::ofstream(file) << "%PDF"; }
  fs::resize_file(file, size);  // sparse: costs no disk
  // The peak never falls during the life of the process, so it is read before and after the import
  // and the growth is what counts.
  long before = peakResidentKiB();
  nlohmann::json files = import({"file://" + file.string()});
  long grown = peakResidentKiB() - before;
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0]["error"], "");
  std::lock_guard lock(mutex);
  ASSERT_EQ(created.size(), 1u);
  // The whole file must have arrived, so the low memory use cannot come from a shortened upload.
  EXPECT_EQ(created[0].bytes, size);
  EXPECT_EQ(created[0].start.substr(0, 4), "%PDF");
  // The loopback server runs in the same process and its memory counts too. The bound of 32 MiB
  // leaves room for buffers on both sides, but not for a copy of the file.
  EXPECT_LT(grown, 32 * 1024) << "KiB more at the peak for a file of 200 MiB";
}

}  // namespace
