/*
 * Parses minisign public keys and signatures that arrive wrapped in Base64, hashes an artifact,
 * and checks the signature against key, digest and expected comment. The parsers undo two layers
 * of Base64: the outer one gives a text file that is split into lines, the inner one gives binary
 * records of fixed size. They judge only the form; whether ids and signatures match is decided in
 * verify_update_signature, which needs both parsed values and a finished digest. The functions
 * that start such work call ensure_sodium themselves, so callers need no set-up.
 */
#include "updater/update_signature.h"

#include <sodium.h>

#include <cstring>
#include <mutex>
#include <vector>

namespace ravo::updater {
namespace {

Error invalid(std::string_view reason) {
  return Error(std::string(kSignatureInvalid) + std::string(reason));
}

void ensure_sodium() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Fails only when the system has no usable randomness source, which
    // verification does not need.
    if (sodium_init() < 0) return;
  });
}

// Strict Base64 (original alphabet, padding, nothing ignored): the whole text
// must decode.
Result<std::string> decode_base64(std::string_view text, std::string_view what) {
  // Room for the largest possible result: 56 characters give 14 * 3 + 3 = 45 bytes, of which a
  // 42-byte key record uses 42. The resize below cuts the rest.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  size_t len = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium reports where it stopped instead of failing on leftover
  // characters, so the comparison with the end of the text is what refuses them.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return invalid(fmt::format("{} is not valid Base64", what));
  }
  out.resize(len);
  return out;
}

// Lines ended by "\n"; a final "\n" is allowed, a CR anywhere is refused.
Result<std::vector<std::string_view>> split_lines(std::string_view text, std::string_view what) {
  if (text.find('\r') != std::string_view::npos) {
    return invalid(fmt::format("{} has a carriage return", what));
  }
  // Drops one newline at most: "a\nb\n" gives two lines, "a\nb\n\n" gives three, the last one
  // empty. The returned views point into the caller's text, which must outlive them.
  if (text.ends_with('\n')) text.remove_suffix(1);
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (true) {
    size_t nl = text.find('\n', start);
    lines.push_back(
        text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}

}  // namespace

Result<UpdateKey> parse_update_key(std::string_view base64_key_file) {
  ensure_sodium();
  auto file = TRY(decode_base64(base64_key_file, "the update key"));
  auto lines = TRY(split_lines(file, "the update key"));
  if (lines.size() != 2 || !lines[0].starts_with("untrusted comment: ")) {
    return invalid("the update key is not a minisign public key");
  }
  auto raw = TRY(decode_base64(lines[1], "the update key"));
  // The record is 2 bytes of algorithm, 8 of key id and 32 of key. The key says "Ed" even though
  // signatures must say "ED".
  if (raw.size() != 42 || raw.compare(0, 2, "Ed") != 0) {
    return invalid("the update key is not a minisign Ed25519 public key");
  }
  UpdateKey key;
  std::memcpy(key.key_id.data(), raw.data() + 2, 8);
  std::memcpy(key.public_key.data(), raw.data() + 10, 32);
  return key;
}

Result<UpdateSignature> parse_update_signature(std::string_view base64_signature_file) {
  ensure_sodium();
  // Checked before decoding, so an oversized text costs no allocation or decoding; exactly
  // kMaxSignatureChars is still accepted.
  if (base64_signature_file.size() > kMaxSignatureChars) {
    return invalid(fmt::format("the signature exceeds {} characters", kMaxSignatureChars));
  }
  auto file = TRY(decode_base64(base64_signature_file, "the signature"));
  auto lines = TRY(split_lines(file, "the signature"));
  constexpr std::string_view kUntrusted = "untrusted comment: ";
  constexpr std::string_view kTrusted = "trusted comment: ";
  if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted)) {
    return invalid("the signature is not a minisign signature");
  }
  auto raw = TRY(decode_base64(lines[1], "the signature"));
  auto global = TRY(decode_base64(lines[3], "the signature"));
  // 74 is 2 bytes of algorithm, 8 of key id and 64 of signature. The algorithm is stored
  // unchecked, and verify_update_signature refuses the wrong one.
  if (raw.size() != 74 || global.size() != 64) {
    return invalid("the signature is not a minisign signature");
  }
  UpdateSignature sig;
  sig.algorithm = raw.substr(0, 2);
  std::memcpy(sig.key_id.data(), raw.data() + 2, 8);
  std::memcpy(sig.file_signature.data(), raw.data() + 10, 64);
  sig.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  std::memcpy(sig.global_signature.data(), global.data(), 64);
  return sig;
}

std::string key_id_hex(const KeyId& id) {
  // The number as minisign writes it in its key comments: without leading
  // zeros, so that the two can be compared by eye.
  std::uint64_t value = 0;
  // Starts at the last byte, which becomes the most significant one. Testing before the decrement
  // ends the loop at zero without the unsigned index wrapping into the body.
  for (size_t i = id.size(); i-- > 0;) value = (value << 8) | id[i];
  return fmt::format("{:X}", value);
}

ArtifactHasher::ArtifactHasher() {
  static_assert(sizeof(state_) >= sizeof(crypto_generichash_state));
  ensure_sodium();
  // The output length given here must equal the digest size passed in finish: both are 64 bytes.
  // No key is used, so this is the plain hash.
  crypto_generichash_init(reinterpret_cast<crypto_generichash_state*>(state_), nullptr, 0,
                          crypto_generichash_BYTES_MAX);
}

void ArtifactHasher::update(std::string_view bytes) {
  crypto_generichash_update(reinterpret_cast<crypto_generichash_state*>(state_),
                            reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// Ends the hash state, so call it once, after the last update.
FileDigest ArtifactHasher::finish() {
  FileDigest digest{};
  crypto_generichash_final(reinterpret_cast<crypto_generichash_state*>(state_), digest.data(),
                           digest.size());
  return digest;
}

std::string expected_trusted_comment(std::string_view normalised_version) {
  return fmt::format("quillora-desktop {} linux-x86_64", normalised_version);
}

Result<void> verify_update_signature(const UpdateKey& key, const UpdateSignature& signature,
                                     const FileDigest& digest, std::string_view expected_comment) {
  ensure_sodium();
  // A legacy "Ed" signature covers the file bytes themselves, not their hash, so it could not be
  // checked against the digest.
  if (signature.algorithm != "ED") return invalid("unsupported signature algorithm");
  if (signature.key_id != key.key_id) {
    return invalid(fmt::format("signature key id {} does not match the update key {}",
                               key_id_hex(signature.key_id), key_id_hex(key.key_id)));
  }
  if (crypto_sign_verify_detached(signature.file_signature.data(), digest.data(), digest.size(),
                                  key.public_key.data()) != 0) {
    return invalid("file signature does not verify");
  }
  // The second signature covers the 64 raw bytes of the file signature followed by the comment
  // without its prefix. This ties the comment to this one file signature.
  std::string signed_comment(reinterpret_cast<const char*>(signature.file_signature.data()),
                             signature.file_signature.size());
  signed_comment += signature.trusted_comment;
  if (crypto_sign_verify_detached(signature.global_signature.data(),
                                  reinterpret_cast<const unsigned char*>(signed_comment.data()),
                                  signed_comment.size(), key.public_key.data()) != 0) {
    return invalid("trusted comment signature does not verify");
  }
  // Compared last, when the comment is already known to be signed by the key, so a mismatch means
  // a genuine signature for something else.
  if (signature.trusted_comment != expected_comment) {
    return invalid(fmt::format("trusted comment names `{}`, expected `{}`",
                               signature.trusted_comment, expected_comment));
  }
  return {};
}

}  // namespace ravo::updater
