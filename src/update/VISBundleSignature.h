#pragma once

#include <string>
#include <vector>

#include "foundation/VISError.h"
#include "foundation/VISTypes.h"

// The signature of an application folder: a manifest with one line for every folder, file and
// link below it (files by SHA-256 digest and executable bit, links by the digest of their
// target), signed with an Ed25519 key. Manifest and signature live in Contents/Signature/, which
// the manifest leaves out. A folder verifies only when its content is exactly the signed one and
// the signature is by the given public key.
class VISBundleSignature {
 public:
  static constexpr const char* kSignatureFolder = "Contents/Signature";
  static constexpr const char* kManifestName = "manifest.txt";
  static constexpr const char* kSignatureName = "manifest.sig";
  static constexpr const char* kManifestHeader = "Orvia bundle manifest 1";

  // The manifest text of the folder as it is on disk. Fails for a link that points outside the
  // folder (absolute, or climbing out with ".."), for special files (devices, pipes, sockets)
  // and for names that a manifest line cannot carry (line breaks, tabs).
  [[nodiscard]] static bool manifest(const VISPath& bundle, std::string* text,
                                     VISError* error = nullptr);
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
