// The update key, signature and manifest readers: no input crashes them, and
// no signature is ever accepted under a key whose secret half nobody has.
#include <sodium.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/base64.h"
#include "common/url.h"
#include "updater/update_manifest.h"
#include "updater/update_signature.h"

namespace {

// A minisign key made at start-up; its secret half is thrown away.
const ravo::updater::UpdateKey& unforgeable_key() {
  static const ravo::updater::UpdateKey key = [] {
    if (sodium_init() < 0) __builtin_trap();
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(pk, sk);
    sodium_memzero(sk, sizeof sk);
    std::string raw = "Ed";
    raw += std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
    raw.append(reinterpret_cast<const char*>(pk), sizeof pk);
    std::string file = "untrusted comment: minisign public key 0807060504030201\n" +
                       ravo::base64_encode(raw) + "\n";
    auto parsed = ravo::updater::parse_update_key(ravo::base64_encode(file));
    if (!parsed.ok()) __builtin_trap();
    return *parsed;
  }();
  return key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto& key = unforgeable_key();

  (void)ravo::updater::parse_update_key(input);

  // The signature file in the clear (Base64 of it is what the manifest
  // carries), signing the input itself.
  auto signature = ravo::updater::parse_update_signature(ravo::base64_encode(input));
  if (signature.ok()) {
    ravo::updater::ArtifactHasher hasher;
    hasher.update(input);
    auto verified = ravo::updater::verify_update_signature(key, *signature, hasher.finish(),
                                                           signature->trusted_comment);
    if (verified.ok()) __builtin_trap();
    if (verified.error().rfind(ravo::updater::kSignatureInvalid, 0) != 0) __builtin_trap();
  } else if (signature.error().rfind(ravo::updater::kSignatureInvalid, 0) != 0) {
    __builtin_trap();
  }

  auto manifest = ravo::updater::read_update_manifest(input, "https://u.example/latest.json", true);
  if (manifest.ok()) {
    // The download goes out as the parsed URL, which must be https.
    auto target = ravo::url::parse(manifest->download_url);
    if (!target || target->scheme() != "https") __builtin_trap();
  }
  return 0;
}
