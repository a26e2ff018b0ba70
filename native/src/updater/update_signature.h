// Minisign signatures over update artifacts, checked with libsodium before a
// single byte of the artifact is unpacked.
//
// The key is the Base64 of a whole minisign public key file; the signature is
// the Base64 of a whole ".minisig" file. Only the prehashed algorithm "ED"
// (Ed25519 over the BLAKE2b-512 of the file) is accepted, and the trusted
// comment must name the product, the version and the platform, so that a
// mirror cannot pass an older genuine artifact off as a newer version.
// Every failure text starts "update signature is invalid: ".
#pragma once

#include "common/result.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace ravo::updater {

inline constexpr std::string_view kSignatureInvalid = "update signature is invalid: ";
inline constexpr size_t kMaxSignatureChars = 4096;

using KeyId = std::array<std::uint8_t, 8>;

struct UpdateKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> public_key{};
};

struct UpdateSignature {
  std::string algorithm;  // two bytes: "ED" prehashed, "Ed" legacy
  KeyId key_id{};
  std::array<std::uint8_t, 64> file_signature{};
  std::string trusted_comment;  // after "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};
};

using FileDigest = std::array<std::uint8_t, 64>;

Result<UpdateKey> parse_update_key(std::string_view base64_key_file);
Result<UpdateSignature> parse_update_signature(std::string_view base64_signature_file);

// The key id as minisign prints it (the bytes reversed, upper-case hex).
std::string key_id_hex(const KeyId& id);

// BLAKE2b-512 of the artifact, fed chunk by chunk as it is written to disk.
class ArtifactHasher {
 public:
  ArtifactHasher();
  void update(std::string_view bytes);
  FileDigest finish();

 private:
  alignas(64) unsigned char state_[384];
};

// "quillora-desktop {version} linux-x86_64"
std::string expected_trusted_comment(std::string_view normalised_version);

// Checks, in this order: algorithm, key id, file signature, the signature of
// the trusted comment, and that the trusted comment is `expected_comment`.
Result<void> verify_update_signature(const UpdateKey& key, const UpdateSignature& signature,
                                     const FileDigest& digest, std::string_view expected_comment);

}  // namespace ravo::updater
