/*
 * Wipes the private key text with OPENSSL_cleanse, which the compiler may not optimise away, in a
 * custom deleter before the identity is freed.
 */
#include "security/VISServerIdentity.h"

#include <openssl/crypto.h>

std::shared_ptr<const VISServerIdentity> VISServerIdentity::makeShared(VISServerIdentity identity) {
  return std::shared_ptr<const VISServerIdentity>(
      new VISServerIdentity(std::move(identity)), [](const VISServerIdentity* held) {
        auto* owned = const_cast<VISServerIdentity*>(held);
        OPENSSL_cleanse(owned->privateKeyPEM.data(), owned->privateKeyPEM.size());
        delete owned;
      });
}
