// The signed manifest of an update package: which folders, files and links the package may hold,
// each file's digest, mode and size. It is read only after its signature verifies, so the package
// target never reaches it; here any text is given to the reader directly.
#include <cstdint>
#include <string>

#include "fuzz/VISFuzzCheck.h"
#include "update/VISBundleSignature.h"

namespace {

using Entries = VISBundleSignature::Entries;

std::string write(const Entries& entries) {
  std::string text = std::string(VISBundleSignature::kManifestHeader) + "\n";
  for (const auto& [path, entry] : entries) {
    if (entry.type == 'D') {
      text += "D\t" + path + "\n";
    } else if (entry.type == 'L') {
      text += "L\t" + entry.digest + "\t" + path + "\n";
    } else {
      text += "F\t" + entry.digest + "\t" + (entry.executable ? "x" : "-") + "\t" +
              std::to_string(entry.size) + "\t" + path + "\n";
    }
  }
  return text;
}

bool same(const Entries& a, const Entries& b) {
  if (a.size() != b.size()) return false;
  for (const auto& [path, entry] : a) {
    auto other = b.find(path);
    if (other == b.end() || other->second.type != entry.type ||
        other->second.digest != entry.digest || other->second.executable != entry.executable ||
        other->second.size != entry.size) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Entries entries;
  if (!VISBundleSignature::parseManifest(visFuzzText(data, size), &entries)) return 0;
  for (const auto& [path, entry] : entries) {
    VIS_FUZZ_CHECK(!path.empty(), "every entry names a path");
    VIS_FUZZ_CHECK(path.find_first_of("\t\n") == std::string::npos, "a path is one field");
    VIS_FUZZ_CHECK(entry.type == 'D' || entry.type == 'F' || entry.type == 'L',
                   "an entry is a folder, a file or a link");
  }
  // What was read, written out again, reads back the same.
  Entries again;
  VIS_FUZZ_CHECK(VISBundleSignature::parseManifest(write(entries), &again),
                 "a manifest written from its entries is read");
  VIS_FUZZ_CHECK(same(entries, again), "the entries survive a write and a read");
  return 0;
}
