#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "foundation/VISError.h"
#include "foundation/VISTypes.h"

// The signature of an application folder: a manifest with one line for every folder, file and
// link below it (files by SHA-256 digest, executable bit and size, links by the digest of their
// target), signed with an Ed25519 key. Manifest and signature live in Contents/Signature/, which
// the manifest leaves out and which holds nothing else. A folder verifies only when its content
// is exactly the signed one and the signature is by the given public key.
class VISBundleSignature {
 public:
  static constexpr const char* kSignatureFolder = "Contents/Signature";
  static constexpr const char* kManifestName = "manifest.txt";
  static constexpr const char* kSignatureName = "manifest.sig";
  static constexpr const char* kManifestHeader = "Orvia bundle manifest 2";
  // Far above any real manifest or Ed25519 signature; what is read from a package stays below.
  static constexpr std::uint64_t kManifestLimit = 16 * 1024 * 1024;
  static constexpr std::uint64_t kSignatureLimit = 4096;

  // One line of a manifest: 'D' folder, 'F' file, 'L' link; the digest of the file's bytes or
  // of the link's target text.
  struct Entry {
    char type = 0;
    std::string digest;
    bool executable = false;
    std::uint64_t size = 0;
  };
  using Entries = std::map<std::string, Entry>;  // by path below the application folder

  static std::string sha256(const std::string& bytes);
  // Reads a manifest's lines; fails for any line it does not know.
  [[nodiscard]] static bool parseManifest(const std::string& text, Entries* entries,
                                          VISError* error = nullptr);
  // Whether the signature over the manifest text is by the PEM public key.
  [[nodiscard]] static bool verifyManifestSignature(const std::string& manifest,
                                                    const std::string& signature,
                                                    const VISPath& publicKey,
                                                    VISError* error = nullptr);

  // The manifest text of the folder as it is on disk. Fails for a link that points outside the
  // folder (absolute, or climbing out with ".."), for special files (devices, pipes, sockets)
  // and for names that a manifest line cannot carry (line breaks, tabs).
  [[nodiscard]] static bool manifest(const VISPath& bundle, std::string* text,
                                     VISError* error = nullptr);
  // The signature of a manifest text by the PEM private key.
  [[nodiscard]] static bool signManifest(const std::string& text, const VISPath& privateKey,
                                         std::string* signature, VISError* error = nullptr);
  // Writes the manifest and its signature by the PEM private key into the folder.
  [[nodiscard]] static bool sign(const VISPath& bundle, const VISPath& privateKey,
                                 VISError* error = nullptr);
  // Checks the signature against the PEM public key, then the folder against the manifest.
  // `problems` receives one line for each changed, missing or extra entry.
  [[nodiscard]] static bool verify(const VISPath& bundle, const VISPath& publicKey,
                                   std::vector<std::string>* problems = nullptr,
                                   VISError* error = nullptr);
  // A new Ed25519 key pair: the private key (PKCS#8 PEM, owner-only) and its public half.
  [[nodiscard]] static bool createKeyPair(const VISPath& privateKey, const VISPath& publicKey,
                                          VISError* error = nullptr);
  // The public half of a private key, as PEM.
  [[nodiscard]] static bool writePublicKey(const VISPath& privateKey, const VISPath& publicKey,
                                           VISError* error = nullptr);
};
