// An update package as the server hands it over: a gzip-compressed tar archive, unpacked into a
// folder of its own. Whatever the archive holds, nothing may land outside that folder, and the
// unpacked bundles' manifests must read without harm. A package that passes has a signature by
// the run's own key, which no input can carry: the interest is in how each one fails.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/VISFuzzCheck.h"
#include "update/VISBundleSignature.h"
#include "update/VISPackageArchive.h"

namespace fs = std::filesystem;

namespace {

// A private folder for one run, below /dev/shm where it exists so that runs stay in memory.
fs::path workFolder() {
  static const fs::path folder = [] {
    fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "vis-fuzz-package-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    return fs::path(pattern);
  }();
  return folder;
}

// The update key the package is checked against: made once per run, so an input can only pass
// the signature check by a forgery.
const fs::path& publicKey() {
  static const fs::path key = [] {
    fs::path folder = workFolder() / "key";
    fs::create_directories(folder);
    if (!VISBundleSignature::createKeyPair(folder / "update.key", folder / "update.pub")) {
      std::abort();
    }
    return folder / "update.pub";
  }();
  return key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path work = workFolder();
  const fs::path package = work / "package.dmg";
  const fs::path outside = work / "outside";
  {
    std::ofstream out(package, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  fs::create_directories(outside);
  const fs::path& key = publicKey();
  VISPath mountPoint;
  VISError error;
  if (VISPackageArchive::mount(package, work, key, &mountPoint, &error)) {
    VIS_FUZZ_CHECK(mountPoint.parent_path() == work, "the mount point lies in the folder given");
    for (const char* bundle : {"Orvia Desktop Agent.app", "Installer.app"}) {
      std::string manifest;
      (void)VISBundleSignature::manifest(mountPoint / bundle, &manifest);
    }
    VIS_FUZZ_CHECK(VISPackageArchive::unmount(mountPoint), "a mount point is removed again");
  }
  (void)VISPackageArchive::check(package, key);
  // Only the package, the key, the untouched "outside" folder and nothing else may be left.
  std::error_code ec;
  size_t entries = 0;
  for (const auto& entry : fs::directory_iterator(work, ec)) {
    (void)entry;
    ++entries;
  }
  VIS_FUZZ_CHECK(entries == 3, "nothing is left beside the package");
  VIS_FUZZ_CHECK(fs::is_empty(outside), "nothing is written outside the mount point");
  return 0;
}
