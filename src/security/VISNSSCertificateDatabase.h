#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/VISTypes.h"
#include "security/VISCertificate.h"
#include "security/VISNSSTools.h"

class VISSystemWrappers;

// One NSS certificate database, changed through certutil and pk12util run with argument lists.
// The keychain reference of the security system wrapper is the user's shared database.
class VISNSSCertificateDatabase {
 public:
  // A tool's answer: its exit status (the system wrapper's launch-failure status when it could
  // not start) and its error text, which names a missing tool with its package and a database
  // that wanted a password.
  struct Result {
    int32_t status = 0;
    std::string message;
    bool succeeded() const { return status == 0; }
  };

  // `location` is the database argument as the tools take it: "sql:DIR" or a plain folder.
  VISNSSCertificateDatabase(std::shared_ptr<VISSystemWrappers> system, VISNSSTools tools,
                            std::string location);

  // sql:$HOME/.pki/nssdb, the store Chromium and other NSS programs read; created with an empty
  // password (as Chromium creates it) when missing. None with the reason when it cannot be made.
  static std::unique_ptr<VISNSSCertificateDatabase> openShared(
      std::shared_ptr<VISSystemWrappers> system, VISNSSTools tools, Result* result = nullptr);

  const std::string& location() const { return location_; }
  // The nicknames of the list call, in its order.
  std::vector<std::string> nicknames(Result* result = nullptr) const;
  std::vector<VISCertificateRef> certificatesNamed(const std::string& nickname) const;
  // The nickname of a stored certificate with the same serial number and issuer.
  std::optional<std::string> nicknameOf(const VISCertificate& certificate) const;
  Result add(const std::string& nickname, const VISData& der, const std::string& trust) const;
  Result remove(const std::string& nickname) const;
  Result setTrust(const std::string& nickname, const std::string& trust) const;
  Result importPKCS12(const VISData& bundle, const std::string& password) const;

  // The nicknames of certutil's list output (nickname, then the trust flags).
  static std::vector<std::string> parseNicknames(const std::string& listing);
  // The password file of the calls that change a database: an empty one, so that a database
  // protected by a password refuses at once instead of asking, and nothing is half added.
  static constexpr const char* kNoPassword = "/dev/null";
  // Whether a tool's error text says that the database wanted a password.
  static bool asksForPassword(const std::string& message);

 private:
  Result run(const std::string& program, const std::vector<std::string>& arguments,
             std::string* output = nullptr) const;
  // Runs with the bytes in a private temporary file; "{}" in the arguments becomes its path.
  Result runWithFile(const std::string& program, std::vector<std::string> arguments,
                     const VISData& bytes) const;

  std::shared_ptr<VISSystemWrappers> system_;
  VISNSSTools tools_;
  std::string location_;
};
