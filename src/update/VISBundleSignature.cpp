/*
 * Signs an application folder with Ed25519 and later checks it against that signature. manifest
 * walks the tree and writes one sorted, tab-separated line per entry, so equal trees give equal
 * text; sign stores the text and its signature in a folder that the walk leaves out. verify checks
 * the stored text against the public key, then builds the manifest anew and compares the two.
 * entryLine writes the line format that linesByPath and parseManifest read, so a change to it must
 * reach all three.
 */
#include "update/VISBundleSignature.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "foundation/VISErrors.h"
#include "foundation/VISStringHelpers.h"

namespace fs = std::filesystem;

namespace {

constexpr long kSignatureErrorCode = 1002;

// Returns false with the one error code used here, so a caller can fail in a single return
// statement.
bool fail(VISError* error, const std::string& description) {
  return VISErrors::fail(error, kSignatureErrorCode, description);
}

struct KeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextDeleter {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct FileCloser {
  void operator()(FILE* file) const {
    if (file) std::fclose(file);
  }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using File = std::unique_ptr<FILE, FileCloser>;

bool readWhole(const fs::path& file, std::string* into) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::ostringstream bytes;
  // For an empty file this sets the fail bit on the output stream and not on the input, so the
  // file still counts as read and gives an empty string.
  bytes << in.rdbuf();
  if (in.bad()) return false;
  *into = bytes.str();
  return true;
}

// Replaces the file's former content; the mode matters only when the file is created.
bool writeWhole(const fs::path& file, const std::string& bytes, mode_t mode = 0644) {
  int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (descriptor < 0) return false;
  const char* data = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t written = ::write(descriptor, data, left);
    if (written <= 0) {
      ::close(descriptor);
      return false;
    }
    data += written;
    left -= static_cast<size_t>(written);
  }
  // Some file systems report a failed write only at the close, so its result counts.
  return ::close(descriptor) == 0;
}

// True when the link's target, read from the link's own folder, stays inside the bundle.
bool linkStaysInside(const fs::path& relativeLink, const fs::path& target) {
  if (target.empty() || target.is_absolute()) return false;
  // Works on the text alone, without touching the disk. A link lib/sub/a with target ../b resolves
  // to lib/b and passes; with ../../../b it becomes ../b and is refused.
  fs::path resolved = (relativeLink.parent_path() / target).lexically_normal();
  return !resolved.empty() && *resolved.begin() != "..";
}

// A tab separates fields and a newline ends an entry, so a name holding either could pass for
// other fields or entries.
bool carriable(const std::string& name) {
  return name.find_first_of("\n\r\t") == std::string::npos;
}

// Returns the line without its newline, or an empty string with the problem set. The layouts are
// D, path; L, hash, path; F, hash, x or -, size, path. The path comes last in each, which the
// readers rely on.
std::string entryLine(const fs::path& path, const fs::path& relative, std::string* problem) {
  std::error_code code;
  // symlink_status does not follow links, so a link is recorded as a link and not as the file
  // behind it.
  fs::file_status status = fs::symlink_status(path, code);
  const std::string name = relative.generic_string();
  if (code) {
    *problem = "cannot read " + name + ": " + code.message();
    return {};
  }
  if (!carriable(name)) {
    *problem = "unsupported file name: " + name;
    return {};
  }
  switch (status.type()) {
    case fs::file_type::directory:
      return "D\t" + name;
    case fs::file_type::symlink: {
      fs::path target = fs::read_symlink(path, code);
      if (code) {
        *problem = "cannot read the link " + name + ": " + code.message();
        return {};
      }
      if (!linkStaysInside(relative, target)) {
        *problem = "the link " + name + " points outside the application: " + target.string();
        return {};
      }
      // The hash covers the link's text, not the file it leads to; hashing also keeps a tab or
      // newline in the target out of the line.
      return "L\t" + VISBundleSignature::sha256(target.string()) + "\t" + name;
    }
    case fs::file_type::regular: {
      std::string bytes;
      if (!readWhole(path, &bytes)) {
        *problem = "cannot read " + name;
        return {};
      }
      // Only the owner's bit counts. VISBundleCopy decides the mode of a copied file by the same
      // bit, so a copied bundle keeps its manifest lines.
      bool executable = (status.permissions() & fs::perms::owner_exec) != fs::perms::none;
      return "F\t" + VISBundleSignature::sha256(bytes) + "\t" + (executable ? "x" : "-") + "\t" +
             std::to_string(bytes.size()) + "\t" + name;
    }
    default:
      *problem = "special file in the application: " + name;
      return {};
  }
}

// Manifest lines by path (the last field of each line).
std::map<std::string, std::string> linesByPath(const std::string& manifest) {
  std::map<std::string, std::string> lines;
  std::istringstream in(manifest);
  std::string line;
  bool header = true;
  while (std::getline(in, line)) {
    // The header names no path, so it is left out of the map; differences still covers it by
    // comparing the full texts.
    if (header) {
      header = false;
      continue;
    }
    size_t tab = line.rfind('\t');
    // A file line ending in a tab and bin/app is stored whole under bin/app, so a change of type,
    // hash, mode or size shows up as a different line for the same path.
    lines[tab == std::string::npos ? line : line.substr(tab + 1)] = line;
  }
  return lines;
}

// Reports paths that are missing, changed or extra against the signed text. An empty result means
// that the two texts are identical.
std::vector<std::string> differences(const std::string& signedManifest, const std::string& actual) {
  std::vector<std::string> problems;
  auto expected = linesByPath(signedManifest);
  auto found = linesByPath(actual);
  for (const auto& [path, line] : expected) {
    auto other = found.find(path);
    if (other == found.end()) {
      problems.push_back("missing: " + path);
    } else if (other->second != line) {
      problems.push_back("changed: " + path);
    }
  }
  for (const auto& [path, line] : found) {
    if (!expected.count(path)) problems.push_back("extra: " + path);
  }
  // The maps lose the header, the order and repeated paths, so two unequal texts can still give
  // equal maps; this comparison catches that.
  if (problems.empty() && signedManifest != actual) problems.push_back("manifest differs");
  return problems;
}

Key readPrivateKey(const fs::path& file) {
  File in(std::fopen(file.c_str(), "rb"));
  if (!in) return nullptr;
  // With no passphrase callback given, OpenSSL asks on the terminal when the key is encrypted. A
  // file that cannot be parsed gives a null key.
  return Key(PEM_read_PrivateKey(in.get(), nullptr, nullptr, nullptr));
}

Key readPublicKey(const fs::path& file) {
  File in(std::fopen(file.c_str(), "rb"));
  if (!in) return nullptr;
  return Key(PEM_read_PUBKEY(in.get(), nullptr, nullptr, nullptr));
}

// A null key answers false, so the result of a failed read can be passed straight in.
bool isEd25519(const Key& key) {
  return key && EVP_PKEY_get_base_id(key.get()) == EVP_PKEY_ED25519;
}

bool writePublicPem(EVP_PKEY* key, const fs::path& file) {
  File out(std::fopen(file.c_str(), "wb"));
  if (!out) return false;
  bool written = PEM_write_PUBKEY(out.get(), key) == 1;
  // release keeps FileCloser from closing the file a second time, and fclose stands first so that
  // the file is closed even when the PEM write failed.
  return std::fclose(out.release()) == 0 && written;
}

// The signature folder is a real folder holding the manifest and its signature as plain files,
// and nothing else: whatever else lay there would be carried unsigned.
bool signatureFolderProblems(const fs::path& folder, std::vector<std::string>* problems) {
  std::error_code code;
  // The type is read without following links, so a link to a folder elsewhere is refused as well.
  if (!fs::is_directory(fs::symlink_status(folder, code))) {
    problems->push_back("not a folder: " + std::string(VISBundleSignature::kSignatureFolder));
    return true;
  }
  // The list may already hold problems from the caller, so the answer depends on whether it grew.
  const size_t before = problems->size();
  for (fs::directory_iterator it(folder, code), end; !code && it != end; it.increment(code)) {
    const std::string name = it->path().filename().string();
    std::error_code typeCode;
    const bool plainFile = fs::is_regular_file(fs::symlink_status(it->path(), typeCode));
    // The right name is not enough: a link or folder called like the manifest is reported too.
    if ((name != VISBundleSignature::kManifestName && name != VISBundleSignature::kSignatureName) ||
        !plainFile) {
      problems->push_back("extra: " + std::string(VISBundleSignature::kSignatureFolder) + "/" +
                          name);
    }
  }
  // An iteration error also ends the loop, so without this line a half-read folder would pass for
  // a complete one.
  if (code) problems->push_back("cannot read " + folder.string() + ": " + code.message());
  return problems->size() != before;
}

}  // namespace

// The 32 bytes of the digest become 64 hex characters, the high half of each byte first.
std::string VISBundleSignature::sha256(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex += VISStringHelpers::hexDigit(digest[i] >> 4, true);
    hex += VISStringHelpers::hexDigit(digest[i], true);
  }
  return hex;
}

// All or nothing: entries is written after the last line has parsed, and may be null when only the
// format is to be checked.
bool VISBundleSignature::parseManifest(const std::string& text, Entries* entries, VISError* error) {
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != kManifestHeader) {
    return fail(error, "not a bundle manifest of this version");
  }
  Entries parsed;
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream parts(line);
    while (std::getline(parts, field, '\t')) fields.push_back(field);
    Entry entry;
    // The letter and the field count must agree: 2 for D, 3 for L, 5 for F. A size has at most 19
    // digits, and as 9999999999999999999 still fits in 64 unsigned bits, stoull below cannot
    // overflow.
    const bool known =
        (fields.size() == 2 && fields[0] == "D") || (fields.size() == 3 && fields[0] == "L") ||
        (fields.size() == 5 && fields[0] == "F" && (fields[2] == "x" || fields[2] == "-") &&
         !fields[3].empty() && fields[3].size() <= 19 &&
         fields[3].find_first_not_of("0123456789") == std::string::npos);
    // A repeated path is refused, since its second line would silently replace the first in the
    // map.
    if (!known || fields.back().empty() || parsed.count(fields.back())) {
      return fail(error, "unreadable manifest line: " + line);
    }
    entry.type = fields[0][0];
    if (entry.type != 'D') entry.digest = fields[1];
    if (entry.type == 'F') {
      entry.executable = fields[2] == "x";
      entry.size = std::stoull(fields[3]);
    }
    parsed[fields.back()] = entry;
  }
  if (entries) *entries = std::move(parsed);
  return true;
}

// Needs just the two texts and the key file, so a manifest can be checked without its bundle.
bool VISBundleSignature::verifyManifestSignature(const std::string& manifest,
                                                 const std::string& signature,
                                                 const VISPath& publicKey, VISError* error) {
  Key key = readPublicKey(publicKey);
  // The key type is fixed here because OpenSSL would otherwise verify with whatever algorithm the
  // key file brings.
  if (!isEd25519(key)) return fail(error, "no Ed25519 update key at " + publicKey.string());
  std::unique_ptr<EVP_MD_CTX, ContextDeleter> context(EVP_MD_CTX_new());
  // Ed25519 hashes internally, hence the null digest, and takes the whole message in one call.
  // Only 1 means a match; 0 and negative results both fail.
  if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                       signature.size(), reinterpret_cast<const unsigned char*>(manifest.data()),
                       manifest.size()) != 1) {
    return fail(error, "the signature does not match the update key");
  }
  return true;
}

bool VISBundleSignature::manifest(const VISPath& bundle, std::string* text, VISError* error) {
  std::error_code code;
  // The bundle itself must be a real folder; a link to one is refused.
  if (!fs::is_directory(fs::symlink_status(bundle, code))) {
    return fail(error, "not an application folder: " + bundle.string());
  }
  const fs::path excluded = fs::path(kSignatureFolder);
  std::vector<fs::path> entries;
  for (auto it = fs::recursive_directory_iterator(bundle, code);
       !code && it != fs::recursive_directory_iterator(); it.increment(code)) {
    // Paths are taken from the bundle's root, so /opt/app/bin/run in /opt/app becomes bin/run and
    // the manifest does not depend on where the bundle lies.
    fs::path relative = it->path().lexically_relative(bundle);
    // The manifest cannot list its own folder, as it would have to contain its own hash. The match
    // is on the path from the root, so a folder of that name deeper down is still listed.
    if (relative == excluded) {
      it.disable_recursion_pending();
      continue;
    }
    entries.push_back(relative);
  }
  // Checked before any line is made, because a walk that broke off would otherwise yield a
  // manifest with entries left out.
  if (code) return fail(error, "cannot read " + bundle.string() + ": " + code.message());
  // Folder iteration has no fixed order; sorting by plain string comparison gives the same text on
  // each machine, whatever its locale.
  std::sort(entries.begin(), entries.end(), [](const fs::path& a, const fs::path& b) {
    return a.generic_string() < b.generic_string();
  });
  std::string result = std::string(kManifestHeader) + "\n";
  for (const fs::path& relative : entries) {
    std::string problem;
    std::string line = entryLine(bundle / relative, relative, &problem);
    // One entry that cannot be described fails the whole manifest instead of being skipped.
    if (line.empty()) return fail(error, problem);
    result += line + "\n";
  }
  if (text) *text = std::move(result);
  return true;
}

bool VISBundleSignature::signManifest(const std::string& text, const VISPath& privateKey,
                                      std::string* signature, VISError* error) {
  Key key = readPrivateKey(privateKey);
  if (!isEd25519(key)) return fail(error, "not an Ed25519 private key: " + privateKey.string());
  std::unique_ptr<EVP_MD_CTX, ContextDeleter> context(EVP_MD_CTX_new());
  size_t length = 0;
  // The first EVP_DigestSign has no buffer and only asks for the length, 64 bytes for Ed25519; the
  // second one signs.
  if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(context.get(), nullptr, &length,
                     reinterpret_cast<const unsigned char*>(text.data()), text.size()) != 1) {
    return fail(error, "the manifest could not be signed");
  }
  std::string bytes(length, '\0');
  if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(bytes.data()), &length,
                     reinterpret_cast<const unsigned char*>(text.data()), text.size()) != 1) {
    return fail(error, "the manifest could not be signed");
  }
  bytes.resize(length);
  if (signature) *signature = std::move(bytes);
  return true;
}

bool VISBundleSignature::sign(const VISPath& bundle, const VISPath& privateKey, VISError* error) {
  // The key is tested before the tree is hashed, so a wrong key fails early and nothing is
  // written; signManifest then reads it again for itself.
  Key key = readPrivateKey(privateKey);
  if (!isEd25519(key)) return fail(error, "not an Ed25519 private key: " + privateKey.string());
  std::string text;
  if (!manifest(bundle, &text, error)) return false;
  std::string signature;
  if (!signManifest(text, privateKey, &signature, error)) return false;
  fs::path folder = bundle / kSignatureFolder;
  std::error_code code;
  // An existing folder is no error, so signing again overwrites the two files. Anything else in
  // the folder stays, and verify will report it.
  fs::create_directories(folder, code);
  if (code || !writeWhole(folder / kManifestName, text) ||
      !writeWhole(folder / kSignatureName, signature)) {
    return fail(error, "the signature could not be written into " + folder.string());
  }
  return true;
}

// The problems list is filled only when the signature holds but the content differs; other
// failures set just the error.
bool VISBundleSignature::verify(const VISPath& bundle, const VISPath& publicKey,
                                std::vector<std::string>* problems, VISError* error) {
  fs::path folder = bundle / kSignatureFolder;
  std::string signedManifest;
  std::string signature;
  if (!readWhole(folder / kManifestName, &signedManifest) ||
      !readWhole(folder / kSignatureName, &signature)) {
    Key key = readPublicKey(publicKey);
    // A missing or unsuitable key is reported ahead of the missing signature, since without it no
    // bundle could pass.
    if (!isEd25519(key)) return fail(error, "no Ed25519 update key at " + publicKey.string());
    return fail(error, "the application is not signed: " + bundle.string());
  }
  VISError signatureError;
  // This comes before any comparison, because the stored manifest proves nothing until its
  // signature has been checked.
  if (!verifyManifestSignature(signedManifest, signature, publicKey, &signatureError)) {
    return fail(error, signatureError.description + ": " + bundle.string());
  }
  std::vector<std::string> found;
  // The manifest walk skips this folder, so its content has to be examined separately.
  signatureFolderProblems(folder, &found);
  std::string actual;
  if (!manifest(bundle, &actual, error)) return false;
  std::vector<std::string> changes = differences(signedManifest, actual);
  found.insert(found.end(), changes.begin(), changes.end());
  if (!found.empty()) {
    if (problems) *problems = found;
    return fail(error, "the application differs from its signed manifest: " + bundle.string());
  }
  return true;
}

bool VISBundleSignature::createKeyPair(const VISPath& privateKey, const VISPath& publicKey,
                                       VISError* error) {
  EVP_PKEY* made = nullptr;
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
      EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), EVP_PKEY_CTX_free);
  if (!context || EVP_PKEY_keygen_init(context.get()) != 1 ||
      EVP_PKEY_keygen(context.get(), &made) != 1) {
    return fail(error, "no key pair could be made");
  }
  Key key(made);
  // The private key is readable by its owner only from the moment it exists.
  int descriptor = ::open(privateKey.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  // O_EXCL makes the open fail when the file exists, so an earlier private key is not overwritten.
  if (descriptor < 0) return fail(error, "cannot create " + privateKey.string());
  File out(::fdopen(descriptor, "wb"));
  // fdopen takes over the descriptor only when it succeeds, so after a failure it must be closed
  // by hand.
  if (!out) {
    ::close(descriptor);
    return fail(error, "cannot write " + privateKey.string());
  }
  // No cipher is given, so the key is stored unencrypted and the file mode alone restricts who can
  // read it.
  bool written =
      PEM_write_PrivateKey(out.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
  if (std::fclose(out.release()) != 0 || !written) {
    return fail(error, "cannot write " + privateKey.string());
  }
  // If this fails, the private key file stays. Another createKeyPair would then stop at the
  // existing file, while writePublicKey can still make the public half from it.
  if (!writePublicPem(key.get(), publicKey)) {
    return fail(error, "cannot write " + publicKey.string());
  }
  return true;
}

// Derives the public half from an existing private key and replaces whatever the public key file
// held.
bool VISBundleSignature::writePublicKey(const VISPath& privateKey, const VISPath& publicKey,
                                        VISError* error) {
  Key key = readPrivateKey(privateKey);
  if (!isEd25519(key)) return fail(error, "not an Ed25519 private key: " + privateKey.string());
  if (!writePublicPem(key.get(), publicKey)) {
    return fail(error, "cannot write " + publicKey.string());
  }
  return true;
}
