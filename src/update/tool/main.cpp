// orvia-package: the update package tool of the agent's bundle. The agent runs it to "mount"
// (extract) a downloaded package, to "unmount" it and to verify a copied application's
// signature; scripts/package runs it to make keys and to sign the bundles.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "update/VISBundleSignature.h"
#include "update/VISPackageArchive.h"

namespace {

constexpr int kUsage = 2;

int usage() {
  std::cerr << "usage: orvia-package attach -mountrandom PARENT PACKAGE\n"
               "       orvia-package detach MOUNTPOINT\n"
               "       orvia-package verify --key PUBLIC_KEY APPLICATION\n"
               "       orvia-package sign --key PRIVATE_KEY APPLICATION\n"
               "       orvia-package new-key PRIVATE_KEY PUBLIC_KEY\n"
               "       orvia-package public-key PRIVATE_KEY PUBLIC_KEY\n";
  return kUsage;
}

int failed(const VISError& error) {
  std::cerr << "orvia-package: " << error.description << "\n";
  return 1;
}

int run(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return usage();
  const std::string& command = arguments[0];
  VISError error;
  if (command == "attach" && arguments.size() == 4 && arguments[1] == "-mountrandom") {
    VISPath mountPoint;
    if (!VISPackageArchive::mount(arguments[3], arguments[2], &mountPoint, &error)) {
      return failed(error);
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
