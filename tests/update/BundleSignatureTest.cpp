/*
 * Checks that a signed application folder verifies with its own key and stops verifying after any
 * of a list of changes. The fixture builds a small folder in a temporary place, makes two key
 * pairs and signs with the first. Plain tests vary the key or the signing, while the parameterised
 * suite applies one change to the signed folder and compares the problems reported with the one
 * expected.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/VISTemporaryFolder.h"
#include "update/UpdateTestSupport.h"
#include "update/VISBundleSignature.h"

namespace fs = std::filesystem;
using vistest::readFile;
using vistest::writeFile;

namespace {

// A small signed application folder and a second key that did not sign it.
class BundleSignatureTest : public ::testing::Test {
 protected:
  // Has one of each kind of entry the signature must cover: an executable, plain files, an empty
  // folder and a relative link. Signing comes last, so whatever a test does afterwards is a change
  // to a signed folder.
  void SetUp() override {
    writeFile(app / "Contents/MacOS/Orvia Desktop Agent", "#!/bin/sh\necho agent\n");
    fs::permissions(app / "Contents/MacOS/Orvia Desktop Agent", fs::perms::owner_all);
    writeFile(app / "Contents/Resources/index.htm", "<html></html>");
    writeFile(app / "Contents/version.txt", "1.0.1");
    fs::create_directories(app / "Contents/Resources/empty");
    fs::create_symlink("index.htm", app / "Contents/Resources/start.htm");
    ASSERT_TRUE(VISBundleSignature::createKeyPair(keys / "update.key", keys / "update.pub"));
    ASSERT_TRUE(VISBundleSignature::createKeyPair(keys / "other.key", keys / "other.pub"));
    VISError error;
    ASSERT_TRUE(VISBundleSignature::sign(app, keys / "update.key", &error)) << error.description;
  }

  bool verify(const fs::path& key, std::vector<std::string>* problems = nullptr,
              VISError* error = nullptr) {
    return VISBundleSignature::verify(app, key, problems, error);
  }

  // Order matters here: app and keys are built from temp in their initialisers, so temp has to be
  // declared first. It is then also destroyed last.
  vistest::VISTemporaryFolder temp{"vis-signature"};
  fs::path app = temp.path() / "Orvia Desktop Agent.app";
  // Creates the folder as well as naming it, because SetUp writes the key files straight into it.
  // It lies beside the application, so the keys are not part of what is signed.
  fs::path keys = [this] {
    fs::create_directories(temp.path() / "keys");
    return temp.path() / "keys";
  }();
};

TEST_F(BundleSignatureTest, SignedFolderVerifiesWithItsKey) {
  VISError error;
  EXPECT_TRUE(verify(keys / "update.pub", nullptr, &error)) << error.description;
  // The private key is the owner's alone.
  auto perms = fs::status(keys / "update.key").permissions();
  // The mask keeps the group and other bits alone; none of them may be set, whatever the owner's
  // bits are.
  EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
}

TEST_F(BundleSignatureTest, AnotherKeyFails) {
  VISError error;
  EXPECT_FALSE(verify(keys / "other.pub", nullptr, &error));
  // Looks for part of the text, so the rest of the message can change without breaking the test.
  EXPECT_NE(error.description.find("does not match the update key"), std::string::npos);
}

TEST_F(BundleSignatureTest, MissingKeyFails) {
  EXPECT_FALSE(verify(keys / "absent.pub"));
}

TEST_F(BundleSignatureTest, ResigningWithAnotherKeyIsNotAccepted) {
  // This signature is valid in itself, but made with the other key; the folder must still fail
  // against the key the verifier holds.
  ASSERT_TRUE(VISBundleSignature::sign(app, keys / "other.key"));
  EXPECT_FALSE(verify(keys / "update.pub"));
}

TEST_F(BundleSignatureTest, SigningRefusesALinkPointingOut) {
  // Counted from Contents/Resources, three steps up pass Contents and the application folder and
  // end in the temporary folder, one level too far. The target does not exist, so the refusal has
  // to come from the link's text and not from what it leads to.
  fs::create_symlink("../../../outside", app / "Contents/Resources/out");
  VISError error;
  EXPECT_FALSE(VISBundleSignature::sign(app, keys / "update.key", &error));
  EXPECT_NE(error.description.find("points outside"), std::string::npos) << error.description;
}

// One way to alter the signed folder, with the result expected from verification.
struct Tampering {
  std::string name;
  // Runs after SetUp has signed the folder and gets the application's path.
  std::function<void(const fs::path& app)> change;
  // The problem line expected, or empty text when verification fails before the comparison.
  std::string problem;
};
// Without it gtest would print the raw bytes of the struct when a case fails.
void PrintTo(const Tampering& tampering, std::ostream* out) {
  *out << tampering.name;
}

class BundleTamperingTest : public BundleSignatureTest,
                            public ::testing::WithParamInterface<Tampering> {};

TEST_P(BundleTamperingTest, ChangedFolderFails) {
  GetParam().change(app);
  std::vector<std::string> problems;
  VISError error;
  EXPECT_FALSE(verify(keys / "update.pub", &problems, &error));
  // The whole list is compared, so a second problem line fails the case just as a missing one
  // does.
  if (!GetParam().problem.empty()) {
    EXPECT_EQ(problems, std::vector<std::string>{GetParam().problem}) << error.description;
  } else {
    // These cases stop before there is a list of problems, so the error text is the only thing
    // left to check.
    EXPECT_FALSE(error.description.empty());
  }
}

const Tampering kTamperings[] = {
    {"ChangedFile", [](const fs::path& app) { writeFile(app / "Contents/version.txt", "1.0.2"); },
     "changed: Contents/version.txt"},
    {"ExtraFile", [](const fs::path& app) { writeFile(app / "Contents/MacOS/helper", "x"); },
     "extra: Contents/MacOS/helper"},
    {"ExtraFolder", [](const fs::path& app) { fs::create_directories(app / "Contents/Plugins"); },
     "extra: Contents/Plugins"},
    {"MissingFile", [](const fs::path& app) { fs::remove(app / "Contents/Resources/index.htm"); },
     "missing: Contents/Resources/index.htm"},
    {"ExecutableBitDropped",
     [](const fs::path& app) {
       // Replaces all the rights with read for the owner. The bytes stay the same, so the case
       // passes only if the mode is part of what was signed.
       fs::permissions(app / "Contents/MacOS/Orvia Desktop Agent", fs::perms::owner_read);
     },
     "changed: Contents/MacOS/Orvia Desktop Agent"},
    {"LinkRetargeted",
     [](const fs::path& app) {
       // create_symlink fails on an existing name, so the old link goes first. The new target also
       // lies inside the application, which leaves the changed target as the sole difference.
       fs::remove(app / "Contents/Resources/start.htm");
       fs::create_symlink("empty", app / "Contents/Resources/start.htm");
     },
     "changed: Contents/Resources/start.htm"},
    {"FileReplacedByLink",
     [](const fs::path& app) {
       // The path stays and still leads to a readable file; what changed is its kind, from file to
       // link.
       fs::remove(app / "Contents/version.txt");
       fs::create_symlink("Resources/index.htm", app / "Contents/version.txt");
     },
     "changed: Contents/version.txt"},
    {"LinkPointingOut",
     [](const fs::path& app) { fs::create_symlink("/etc/passwd", app / "Contents/passwd"); }, ""},
    {"ManifestEdited",
     [](const fs::path& app) {
       // Adds the folder to the manifest and to the disk alike, so the two agree with each other.
       // Only the signature over the manifest can give the change away.
       fs::path manifest = app / "Contents/Signature/manifest.txt";
       writeFile(manifest, readFile(manifest) + "D\tContents/Plugins\n");
       fs::create_directories(app / "Contents/Plugins");
     },
     ""},
    {"ExtraFileInTheSignatureFolder",
     [](const fs::path& app) { writeFile(app / "Contents/Signature/extra.txt", "unsigned"); },
     "extra: Contents/Signature/extra.txt"},
    {"ExtraFolderInTheSignatureFolder",
     [](const fs::path& app) { writeFile(app / "Contents/Signature/more/payload", "unsigned"); },
     "extra: Contents/Signature/more"},
    {"SignatureRemoved",
     [](const fs::path& app) { fs::remove(app / "Contents/Signature/manifest.sig"); }, ""},
};

// gtest takes these as test names, so each must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, BundleTamperingTest, ::testing::ValuesIn(kTamperings),
                         [](const auto& info) { return info.param.name; });

}  // namespace
