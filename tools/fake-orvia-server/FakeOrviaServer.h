#pragma once

#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "FakeFaults.h"

// A stand-in Orvia server for tests and the demo: the Automation Manager protocol from a folder
// of documents, plus a control API under /_fake/ (see README.md).
class FakeOrviaServer {
 public:
  struct Options {
    std::filesystem::path root;
    int port = 0;
    std::optional<std::pair<std::string, std::string>> https;  // certificate, key
    std::optional<std::string> session;
    std::vector<std::pair<std::string, std::filesystem::path>> staticFolders;
    std::optional<std::filesystem::path> logFile;
  };

  explicit FakeOrviaServer(Options options);
  // Binds to 127.0.0.1; the bound port, or -1.
  int bind();
  // Serves until stop().
  bool listen();
  void stop();

 private:
  struct Document {
    std::string name;
    bool base64Name = false;
    std::vector<std::string> versions;
  };
  struct Failure {
    std::string command;
    std::string path;
    int status = 500;
    long count = 1;
    std::string body;
  };

  void loadDocuments();
  void routes();
  void controlRoutes();
  void record(const httplib::Request& request, const httplib::Response& response);

  void servlet(const httplib::Request& request, httplib::Response& response);
  bool injectedFailure(const std::string& command, const std::string& path,
                       httplib::Response& response);
  bool sessionAccepted(const httplib::Request& request);
  std::optional<std::string> documentKey(const httplib::Request& request);
  void command(const std::string& name, const httplib::Request& request, const std::string& userId,
               httplib::Response& response);
  void createDocument(const httplib::Request& request, httplib::Response& response);
  void serveFile(const std::filesystem::path& base, const std::string& relative,
                 httplib::Response& response);
  void storeVersion(const std::string& key, const std::string& name, const std::string& data);
  std::string readFile(const std::filesystem::path& file, bool* found = nullptr);

  Options options_;
  std::unique_ptr<httplib::Server> server_;
  std::mutex mutex_;
  bool sessionValid_ = true;
  std::map<std::string, std::string> locks_;
  std::vector<Failure> failures_;
  FakeFaults faults_;
  std::map<std::string, Document> documents_;
  nlohmann::json created_ = nlohmann::json::array();
  nlohmann::json uploadComplete_ = nlohmann::json::array();
  nlohmann::json ports_ = nlohmann::json::array();
  nlohmann::json requests_ = nlohmann::json::array();
  long nextDocumentId_ = 1001;
  int port_ = -1;
};
