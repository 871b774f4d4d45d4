// orvia-package: the update package tool of the agent's bundle. The agent runs it to check and
// "mount" (extract) a downloaded package, to "unmount" it and to verify a copied application's
// signature; scripts/package runs it to make keys, to sign the bundles and to pack them;
// scripts/install runs it to check a package before installing from it.
// Exit status: 0 done, 1 failed, 2 bad usage, 3 (attach, check) the package failed its check:
// its signatures or its content; verify fails any check with 1.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "update/VISBundleSignature.h"
#include "update/VISPackageArchive.h"

namespace {

constexpr int kFailed = 1;
constexpr int kUsage = 2;
constexpr int kRefused = 3;

int usage() {
  std::cerr << "usage: orvia-package attach --key PUBLIC_KEY -mountrandom PARENT PACKAGE\n"
               "       orvia-package detach MOUNTPOINT\n"
               "       orvia-package check --key PUBLIC_KEY PACKAGE\n"
               "       orvia-package verify --key PUBLIC_KEY APPLICATION\n"
               "       orvia-package sign --key PRIVATE_KEY APPLICATION\n"
               "       orvia-package pack PACKAGE APPLICATION...\n"
               "       orvia-package new-key PRIVATE_KEY PUBLIC_KEY\n"
               "       orvia-package public-key PRIVATE_KEY PUBLIC_KEY\n";
  return kUsage;
}

int failed(const VISError& error, int status = kFailed) {
  std::cerr << "orvia-package: " << error.description << "\n";
  return status;
}

int failedPackage(const VISError& error) {
  return failed(error, error.code == VISPackageArchive::kRefusedErrorCode ? kRefused : kFailed);
}

int run(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return usage();
  const std::string& command = arguments[0];
  VISError error;
  if (command == "attach" && arguments.size() == 6 && arguments[1] == "--key" &&
      arguments[3] == "-mountrandom") {
    VISPath mountPoint;
    if (!VISPackageArchive::mount(arguments[5], arguments[4], arguments[2], &mountPoint, &error)) {
      return failedPackage(error);
    }
    // The agent reads the mount point from this line.
    std::cout << "mounted\t" << mountPoint.string() << "\n";
    return 0;
  }
  if (command == "detach" && arguments.size() == 2) {
    if (!VISPackageArchive::unmount(arguments[1], &error)) return failed(error);
    std::cout << "detached\t" << arguments[1] << "\n";
    return 0;
  }
  if (command == "check" && arguments.size() == 4 && arguments[1] == "--key") {
    if (!VISPackageArchive::check(arguments[3], arguments[2], &error)) return failedPackage(error);
    std::cout << arguments[3] << ": valid\n";
    return 0;
  }
  if (command == "verify" && arguments.size() == 4 && arguments[1] == "--key") {
    std::vector<std::string> problems;
    if (!VISBundleSignature::verify(arguments[3], arguments[2], &problems, &error)) {
      for (const std::string& problem : problems) std::cerr << problem << "\n";
      return failed(error);
    }
    std::cout << arguments[3] << ": valid on disk\n";
    return 0;
  }
  if (command == "sign" && arguments.size() == 4 && arguments[1] == "--key") {
    if (!VISBundleSignature::sign(arguments[3], arguments[2], &error)) return failed(error);
    std::cout << arguments[3] << ": signed\n";
    return 0;
  }
  if (command == "pack" && arguments.size() >= 3) {
    std::vector<VISPath> applications(arguments.begin() + 2, arguments.end());
    if (!VISPackageArchive::pack(arguments[1], applications, &error)) return failed(error);
    return 0;
  }
  if (command == "new-key" && arguments.size() == 3) {
    if (!VISBundleSignature::createKeyPair(arguments[1], arguments[2], &error)) {
      return failed(error);
    }
    return 0;
  }
  if (command == "public-key" && arguments.size() == 3) {
    if (!VISBundleSignature::writePublicKey(arguments[1], arguments[2], &error)) {
      return failed(error);
    }
    return 0;
  }
  return usage();
}

}  // namespace

int main(int argc, char* argv[]) {
  return run(std::vector<std::string>(argv + 1, argv + argc));
}
