#include "FakeOrviaServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <sstream>

#include "foundation/VISAutomationManagerNumberCodec.h"
#include "foundation/VISBase64.h"
#include "foundation/VISSecretMasking.h"
#include "foundation/VISStringHelpers.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr const char* kServletPath = "/orvia/automationmanager";
constexpr const char* kOriginalTypeHeader = "X-Fake-Original-Content-Type";

const char* kDefaultSettings = R"({"odaSettings":{"executablesOpeningBlocked":false,)"
                               R"("fileExtensionsToBlock":[],"installers":[],)"
                               R"("nonGracefulTimeoutMinutes":10,"softwareUpdatePrompt":false,)"
                               R"("localisationDebug":false}})";

std::string md5(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    text += hex[digest[i] >> 4];
    text += hex[digest[i] & 0xF];
  }
  return text;
}

std::string param(const httplib::Request& request, const std::string& name) {
  return request.has_param(name.c_str()) ? request.get_param_value(name.c_str()) : "";
}

std::optional<std::string> cookie(const httplib::Request& request, const std::string& name) {
  std::string header = request.get_header_value("Cookie");
  std::stringstream stream(header);
  std::string part;
  while (std::getline(stream, part, ';')) {
    size_t start = part.find_first_not_of(' ');
    if (start == std::string::npos) continue;
    part = part.substr(start);
    size_t equals = part.find('=');
    if (equals != std::string::npos && part.substr(0, equals) == name) {
      return part.substr(equals + 1);
    }
  }
  return std::nullopt;
}

std::optional<long> decodeNumber(const std::string& text) {
  VISNumber number;
  if (text.empty() || !VISAutomationManagerNumberCodec::decode(text, &number)) return std::nullopt;
  return static_cast<long>(number.int64Value());
}

bool safeRelative(const std::string& relative) {
  fs::path path(relative);
  if (path.is_absolute()) return false;
  for (const auto& part : path) {
    if (part == "..") return false;
  }
  return true;
}

void answer(httplib::Response& response, int status, const std::string& body,
            const std::string& type = "text/plain; charset=utf-8") {
  response.status = status;
  response.set_content(body, type.c_str());
}

// Every text of the entry with each session id of the request masked: the log file outlives the
// run, the in-memory request log (read by tests) keeps the values.
void maskSecrets(json& value, const std::vector<std::string>& secrets) {
  if (value.is_string()) {
    std::string text = value.get<std::string>();
    for (const auto& secret : secrets) {
      for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at)) {
        std::string masked = VISSecretMasking::maskSessionId(secret);
        text.replace(at, secret.size(), masked);
        at += masked.size();
      }
    }
    value = text;
  } else if (value.is_structured()) {
    for (auto& element : value) maskSecrets(element, secrets);
  }
}

std::vector<std::string> sessionSecrets(const httplib::Request& request) {
  std::vector<std::string> secrets;
  if (auto session = cookie(request, "JSESSIONID")) secrets.push_back(*session);
  if (request.has_param("APPSESSIONID")) secrets.push_back(request.get_param_value("APPSESSIONID"));
  // The value as it stands, percent-encoded, in the target.
  size_t key = request.target.find("APPSESSIONID=");
  if (key != std::string::npos) {
    size_t start = key + std::string("APPSESSIONID=").size();
    secrets.push_back(request.target.substr(start, request.target.find('&', start) - start));
  }
  std::erase_if(secrets, [](const std::string& secret) { return secret.empty(); });
  // Longer first, so a value that contains another is masked whole.
  std::sort(secrets.begin(), secrets.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  return secrets;
}

}  // namespace

FakeOrviaServer::FakeOrviaServer(Options options) : options_(std::move(options)) {
  if (options_.https) {
    server_ = std::make_unique<httplib::SSLServer>(options_.https->first.c_str(),
                                                   options_.https->second.c_str());
  } else {
    server_ = std::make_unique<httplib::Server>();
  }
  server_->new_task_queue = [] { return new httplib::ThreadPool(16); };
  server_->set_keep_alive_max_count(1000000);
  // Headers and body leave in separate writes; without this every answer waits for a delayed ACK.
  server_->set_tcp_nodelay(true);
  server_->set_keep_alive_timeout(30);
  server_->set_payload_max_length(256u * 1024u * 1024u);
  loadDocuments();
  routes();
}

int FakeOrviaServer::bind() {
  if (!server_->is_valid()) return -1;
  if (options_.port == 0) {
    port_ = server_->bind_to_any_port("127.0.0.1");
  } else {
    port_ = server_->bind_to_port("127.0.0.1", options_.port) ? options_.port : -1;
  }
  return port_;
}

bool FakeOrviaServer::listen() {
  return server_->listen_after_bind();
}

void FakeOrviaServer::stop() {
  server_->stop();
  // The listening thread may sit in accept(), which closing the socket does not wake: one
  // connection of our own lets it see that the server has stopped.
  int sock = ::socket(AF_INET, SOCK_STREAM, 0);
  if (sock < 0) return;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port_));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::close(sock);
}

std::string FakeOrviaServer::readFile(const fs::path& file, bool* found) {
  std::ifstream in(file, std::ios::binary);
  if (found) *found = static_cast<bool>(in);
  if (!in) return "";
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void FakeOrviaServer::loadDocuments() {
  std::error_code ignored;
  for (const auto& folder : fs::directory_iterator(options_.root / "documents", ignored)) {
    if (!folder.is_directory()) continue;
    for (const auto& file : fs::directory_iterator(folder.path(), ignored)) {
      if (!file.is_regular_file()) continue;
      Document document;
      document.name = file.path().filename().string();
      document.versions.push_back(readFile(file.path()));
      documents_[folder.path().filename().string()] = std::move(document);
      break;
    }
  }
}

void FakeOrviaServer::routes() {
  controlRoutes();
  faults_.routes(*server_);
  auto servlet = [this](const httplib::Request& request, httplib::Response& response) {
    this->servlet(request, response);
  };
  server_->Get(kServletPath, servlet);
  server_->Post(kServletPath, servlet);
  server_->Get("/orvia/(.+)", [this](const httplib::Request& request, httplib::Response& response) {
    std::string relative = request.matches[1];
    if (faults_.apply("", request.path, response)) return;
    if (injectedFailure("", request.path, response)) return;
    if (!sessionAccepted(request)) return answer(response, 403, "Forbidden");
    serveFile(options_.root / "resources", relative, response);
  });
  server_->Get("/internet/(.+)",
               [this](const httplib::Request& request, httplib::Response& response) {
                 if (injectedFailure("", request.path, response)) return;
                 serveFile(options_.root / "internet", request.matches[1], response);
                 if (response.status == 200 && request.has_param("cd")) {
                   response.set_header("Content-Disposition", request.get_param_value("cd"));
                 }
               });
  for (const auto& [prefix, folder] : options_.staticFolders) {
    server_->set_mount_point(prefix, folder.string());
  }
  // The agent posts "multipart/form-data" without a boundary (the server reads the raw body);
  // cpp-httplib would refuse such a body before any handler runs, so the type is set aside here
  // and put back in the request log.
  server_->set_pre_routing_handler([](const httplib::Request& request, httplib::Response&) {
    auto& editable = const_cast<httplib::Request&>(request);
    auto type = editable.headers.find("Content-Type");
    if (type != editable.headers.end() && type->second.rfind("multipart/form-data", 0) == 0 &&
        type->second.find("boundary=") == std::string::npos) {
      std::string original = type->second;
      editable.headers.erase(type);
      editable.headers.emplace("Content-Type", "application/octet-stream");
      editable.headers.emplace(kOriginalTypeHeader, original);
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  // Recorded once the answer is made and before it is written: a client that has its answer
  // finds its request in the log.
  server_->set_post_routing_handler(
      [this](const httplib::Request& request, httplib::Response& response) {
        record(request, response);
      });
}

void FakeOrviaServer::serveFile(const fs::path& base, const std::string& relative,
                                httplib::Response& response) {
  if (!safeRelative(relative)) return answer(response, 404, "Not Found");
  bool found = false;
  std::string content = readFile(base / relative, &found);
  if (!found) return answer(response, 404, "Not Found");
  answer(response, 200, content, "application/octet-stream");
}

void FakeOrviaServer::record(const httplib::Request& request, const httplib::Response& response) {
  if (request.path.rfind("/_fake/", 0) == 0) return;
  json entry;
  entry["method"] = request.method;
  entry["path"] = request.path;
  entry["target"] = request.target;
  size_t question = request.target.find('?');
  entry["rawQuery"] = question == std::string::npos ? "" : request.target.substr(question + 1);
  json query = json::object();
  for (const auto& [key, value] : request.params) query[key] = value;
  entry["query"] = query;
  json headers = json::object();
  bool typeSetAside = request.has_header(kOriginalTypeHeader);
  for (const auto& [key, value] : request.headers) {
    if (key == "REMOTE_ADDR" || key == "REMOTE_PORT" || key == "LOCAL_ADDR" ||
        key == "LOCAL_PORT" || key == kOriginalTypeHeader ||
        (typeSetAside && key == "Content-Type")) {
      continue;
    }
    headers[key] = value;
  }
  if (typeSetAside) headers["Content-Type"] = request.get_header_value(kOriginalTypeHeader);
  entry["headers"] = headers;
  json cookies = json::object();
  if (auto session = cookie(request, "JSESSIONID")) cookies["JSESSIONID"] = *session;
  entry["cookies"] = cookies;
  entry["bodySize"] = request.body.size();
  entry["bodyBase64"] = VISBase64::encode(request.body);
  entry["command"] = param(request, "CMD");
  entry["status"] = response.status;
  if (auto user = decodeNumber(param(request, "USERID"))) entry["userId"] = *user;
  std::string domain = param(request, "DOMAINID");
  if (size_t dash = domain.find('-'); dash != std::string::npos) {
    if (auto id = decodeNumber(domain.substr(0, dash))) entry["domainId"] = *id;
    if (auto id = decodeNumber(domain.substr(dash + 1))) entry["domainProfileId"] = *id;
  }
  std::lock_guard lock(mutex_);
  requests_.push_back(entry);
  if (options_.logFile) {
    json logged = entry;
    maskSecrets(logged, sessionSecrets(request));
    std::ofstream(*options_.logFile, std::ios::app) << logged.dump() << "\n";
  }
}

bool FakeOrviaServer::injectedFailure(const std::string& command, const std::string& path,
                                      httplib::Response& response) {
  std::lock_guard lock(mutex_);
  for (auto it = failures_.begin(); it != failures_.end(); ++it) {
    bool matches =
        (!it->command.empty() && it->command == command) || (!it->path.empty() && it->path == path);
    if (!matches) continue;
    answer(response, it->status, it->body, "text/html; charset=utf-8");
    if (it->count > 0 && --it->count == 0) failures_.erase(it);
    return true;
  }
  return false;
}

bool FakeOrviaServer::sessionAccepted(const httplib::Request& request) {
  std::lock_guard lock(mutex_);
  if (!sessionValid_) return false;
  if (!options_.session) return true;
  auto session = cookie(request, "JSESSIONID");
  return session && *session == *options_.session;
}

std::optional<std::string> FakeOrviaServer::documentKey(const httplib::Request& request) {
  std::string source = param(request, "SOURCE");
  if (source == "INTEMAIL") return param(request, "EMAILID") + "-" + param(request, "PARTID");
  if (source == "INTEMAILFS") {
    std::string path = param(request, "FILEPATH");
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
  }
  if (request.has_param("DOCUMENTID")) return param(request, "DOCUMENTID");
  return std::nullopt;
}

void FakeOrviaServer::servlet(const httplib::Request& request, httplib::Response& response) {
  std::string name = param(request, "CMD");
  if (faults_.apply(name, request.path, response)) return;
  if (injectedFailure(name, request.path, response)) return;
  if (!sessionAccepted(request)) return answer(response, 403, "Forbidden");
  auto user = decodeNumber(param(request, "USERID"));
  if (!user) return answer(response, 400, "USERID is missing or not scrambled");
  command(name, request, std::to_string(*user), response);
}

void FakeOrviaServer::command(const std::string& name, const httplib::Request& request,
                              const std::string& userId, httplib::Response& response) {
  std::string owner = "user:" + userId;
  if (name == "AM_ASGT") {
    bool found = false;
    std::string settings = readFile(options_.root / "settings.json", &found);
    return answer(response, 200, found ? settings : kDefaultSettings, "application/json");
  }
  if (name == "AM_LMGT") {
    bool found = false;
    std::string phrases =
        readFile(options_.root / ("phrases-" + param(request, "LANGUAGEID") + ".txt"), &found);
    if (!found) phrases = readFile(options_.root / "phrases.txt");
    std::string filter = param(request, "FILTER");
    if (!filter.empty() && filter.back() == '*') filter.pop_back();
    std::stringstream lines(phrases);
    std::string line;
    std::string body;
    while (std::getline(lines, line)) {
      if (line.rfind(filter, 0) == 0 ||
          strncasecmp(line.c_str(), filter.c_str(), filter.size()) == 0) {
        body += line + "\n";
      }
    }
    return answer(response, 200, body);
  }
  if (name == "AM_PRXY") return answer(response, 200, "OK");
  if (name == "ODA_SET_PORT") {
    std::lock_guard lock(mutex_);
    try {
      ports_.push_back(std::stol(param(request, "PORT")));
    } catch (...) {
      return answer(response, 400, "PORT is not a number");
    }
    return answer(response, 200, "OK");
  }
  if (name == "AM_DOCLIB_UPLOAD_COMPLETE") {
    std::lock_guard lock(mutex_);
    uploadComplete_.push_back(request.body);
    return answer(response, 200, "OK");
  }
  if (name == "AM_PDOC" && param(request, "RELEASE") != "true" &&
      !request.has_param("DOCUMENTID")) {
    return createDocument(request, response);
  }
  auto key = documentKey(request);
  std::lock_guard lock(mutex_);
  auto document = key ? documents_.find(*key) : documents_.end();
  if (document == documents_.end()) return answer(response, 404, "Not Found");
  auto lockOwner = locks_.find(*key);
  bool lockedByOther = lockOwner != locks_.end() && lockOwner->second != owner;
  if (name == "AM_DNAM") {
    const std::string& fileName = document->second.name;
    return answer(response, 200,
                  document->second.base64Name
                      ? "B64ENCODED_" + VISBase64::encode(VISStringHelpers::utf8ToUTF16LE(fileName))
                      : fileName);
  }
  if (name == "AM_GDOC")
    return answer(response, 200, document->second.versions.back(), "application/octet-stream");
  if (name == "AM_EDOC") {
    if (lockedByOther) return answer(response, 403, "Locked by " + lockOwner->second);
    locks_[*key] = owner;
    return answer(response, 200, document->second.versions.back(), "application/octet-stream");
  }
  if (name == "AM_RDOC") {
    if (!lockedByOther) locks_.erase(*key);
    return answer(response, 200, "OK");
  }
  if (name == "AM_PDOC") {
    if (lockedByOther) return answer(response, 403, "Locked by " + lockOwner->second);
    document->second.versions.push_back(request.body);
    locks_.erase(*key);
    fs::path store = options_.root / "store" / *key;
    std::error_code ignored;
    fs::create_directories(store, ignored);
    std::ofstream(store / std::to_string(document->second.versions.size() - 1), std::ios::binary)
        << request.body;
    return answer(response, 200, "OK");
  }
  answer(response, 400, "Unknown command: " + name);
}

void FakeOrviaServer::createDocument(const httplib::Request& request, httplib::Response& response) {
  std::string encoded;
  std::lock_guard lock(mutex_);
  long id = nextDocumentId_++;
  (void)VISAutomationManagerNumberCodec::encode(VISNumber(static_cast<int64_t>(id)), &encoded);
  json entry;
  entry["id"] = id;
  entry["encodedId"] = encoded;
  entry["name"] = param(request, "DOCNAME");
  entry["ext"] = param(request, "DOCEXT");
  entry["category"] = param(request, "CATEGORYID");
  for (const auto& [key, value] : request.params) {
    if (key != "CMD" && key != "CATEGORYID" && key != "DOCNAME" && key != "DOCEXT" &&
        key != "SOURCE" && key != "USERID" && key != "DOMAINID" && key != "TIMEZONE" &&
        key != "APPSESSIONID" && key != "LANGUAGEID") {
      entry["ownerType"] = key;
      entry["ownerId"] = value;
    }
  }
  entry["size"] = request.body.size();
  entry["md5"] = md5(request.body);
  created_.push_back(entry);
  Document document;
  document.name = param(request, "DOCNAME") + "." + param(request, "DOCEXT");
  document.versions.push_back(request.body);
  documents_[std::to_string(id)] = std::move(document);
  answer(response, 200, encoded);
}

void FakeOrviaServer::controlRoutes() {
  auto send = [](httplib::Response& response, const json& value) {
    response.set_content(value.dump(), "application/json");
  };
  server_->Get("/_fake/health", [send](const httplib::Request&, httplib::Response& response) {
    send(response, {{"ok", true}});
  });
  server_->Post("/_fake/session",
                [this, send](const httplib::Request& request, httplib::Response& response) {
                  json body = json::parse(request.body, nullptr, false);
                  std::lock_guard lock(mutex_);
                  sessionValid_ = body.is_object() && body.value("valid", true);
                  send(response, {{"valid", sessionValid_}});
                });
  server_->Post(
      "/_fake/lock", [this, send](const httplib::Request& request, httplib::Response& response) {
        json body = json::parse(request.body, nullptr, false);
        if (!body.is_object() || !body.contains("key")) return answer(response, 400, "key missing");
        std::lock_guard lock(mutex_);
        locks_[body["key"].get<std::string>()] = body.value("owner", std::string("another user"));
        send(response, locks_);
      });
  server_->Delete("/_fake/lock",
                  [this, send](const httplib::Request& request, httplib::Response& response) {
                    std::lock_guard lock(mutex_);
                    locks_.erase(param(request, "key"));
                    send(response, locks_);
                  });
  server_->Get("/_fake/locks", [this, send](const httplib::Request&, httplib::Response& response) {
    std::lock_guard lock(mutex_);
    send(response, locks_);
  });
  server_->Post(
      "/_fake/fail", [this, send](const httplib::Request& request, httplib::Response& response) {
        json body = json::parse(request.body, nullptr, false);
        if (!body.is_object()) return answer(response, 400, "JSON object expected");
        Failure failure{body.value("command", std::string()), body.value("path", std::string()),
                        body.value("status", 500), body.value("count", 1L),
                        body.value("body", std::string("<html><body>Failure</body></html>"))};
        std::lock_guard lock(mutex_);
        failures_.push_back(failure);
        send(response, {{"ok", true}});
      });
  server_->Delete("/_fake/fail",
                  [this, send](const httplib::Request&, httplib::Response& response) {
                    std::lock_guard lock(mutex_);
                    failures_.clear();
                    send(response, {{"ok", true}});
                  });
  server_->Put("/_fake/documents/([^/]+)",
               [this, send](const httplib::Request& request, httplib::Response& response) {
                 Document document;
                 document.name = param(request, "name");
                 document.base64Name = param(request, "b64") == "1";
                 document.versions.push_back(request.body);
                 std::lock_guard lock(mutex_);
                 documents_[request.matches[1]] = std::move(document);
                 send(response, {{"ok", true}});
               });
  server_->Get("/_fake/documents/([^/]+)/versions",
               [this, send](const httplib::Request& request, httplib::Response& response) {
                 std::lock_guard lock(mutex_);
                 auto document = documents_.find(request.matches[1]);
                 if (document == documents_.end()) return answer(response, 404, "Not Found");
                 json versions = json::array();
                 for (size_t i = 0; i < document->second.versions.size(); ++i) {
                   const std::string& data = document->second.versions[i];
                   versions.push_back({{"version", i},
                                       {"size", data.size()},
                                       {"md5", md5(data)},
                                       {"base64", VISBase64::encode(data)}});
                 }
                 send(response, versions);
               });
  auto list = [this, send](json FakeOrviaServer::*member) {
    return [this, send, member](const httplib::Request&, httplib::Response& response) {
      std::lock_guard lock(mutex_);
      send(response, this->*member);
    };
  };
  server_->Get("/_fake/created", list(&FakeOrviaServer::created_));
  server_->Get("/_fake/upload-complete", list(&FakeOrviaServer::uploadComplete_));
  server_->Get("/_fake/ports", list(&FakeOrviaServer::ports_));
  server_->Get("/_fake/requests", list(&FakeOrviaServer::requests_));
  server_->Delete("/_fake/requests",
                  [this, send](const httplib::Request&, httplib::Response& response) {
                    std::lock_guard lock(mutex_);
                    requests_ = json::array();
                    send(response, {{"ok", true}});
                  });
  server_->Post("/_fake/shutdown",
                [this, send](const httplib::Request&, httplib::Response& response) {
                  send(response, {{"ok", true}});
                  // The same path as SIGTERM: main's signal thread stops the server.
                  ::kill(::getpid(), SIGTERM);
                });
}
