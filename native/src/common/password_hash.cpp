/*
 * Hashes passwords with scrypt and checks them against stored text of the form
 * `scrypt$14$salt$key`, salt and key in base64. Hashing, checking and the dummy check all go
 * through scrypt_key, where they share four process-wide slots.
 */
#include "common/password_hash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <semaphore>
#include <vector>

#include "common/base64.h"
#include "common/uuid.h"

namespace ravo {

namespace {

// The cost is 2^14 = 16384. The text `14` is also written out in hash_password_with_salt and
// check_password, so all three must change together.
constexpr int kLog2N = 14;
constexpr size_t kSaltLength = 16;
constexpr size_t kKeyLength = 64;

// scrypt takes 16 MiB and ~50 ms a run; a burst of logins must not take the
// machine's memory with it.
std::counting_semaphore<4>& scrypt_slots() {
  // Never destroyed, so a thread still hashing at exit does not use a dead semaphore.
  static auto& slots = *new std::counting_semaphore<4>(4);
  return slots;
}

Result<std::string> uuid_bytes() {
  std::string text = TRY(random_uuid_v4());
  std::string bytes;
  // Expects lower-case hex: `3f` gives 3 * 16 + 15 = 63.
  auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '-') continue;
    bytes += static_cast<char>((nibble(text[i]) << 4) | nibble(text[i + 1]));
    ++i;
  }
  return bytes;
}

std::vector<std::string_view> split_fields(std::string_view text) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  while (true) {
    auto at = text.find('$', start);
    // On the last field `at` is npos, and substr cuts the oversized length to the end. Empty
    // fields are kept.
    fields.push_back(text.substr(start, at - start));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return fields;
}

}  // namespace

Result<std::string> scrypt_key(std::string_view password, std::string_view salt, int log2_n,
                               size_t key_length) {
  std::string key(key_length, '\0');
  // A fifth caller blocks here until a slot is free.
  scrypt_slots().acquire();
  int ok = EVP_PBE_scrypt(password.data(), password.size(),
                          reinterpret_cast<const unsigned char*>(salt.data()), salt.size(),
                          uint64_t{1} << log2_n, 8, 1, 0,
                          reinterpret_cast<unsigned char*>(key.data()), key.size());
  // Released before the result is examined, so a failed run gives its slot back too.
  scrypt_slots().release();
  if (ok != 1) return Error("scrypt failed");
  return key;
}

Result<std::string> hash_password_with_salt(std::string_view password, std::string_view salt) {
  std::string key = TRY(scrypt_key(password, salt, kLog2N, kKeyLength));
  return "scrypt$14$" + base64_encode(salt) + "$" + base64_encode(key);
}

Result<std::string> hash_password(std::string_view password) {
  std::string salt = TRY(uuid_bytes());
  return hash_password_with_salt(password, salt);
}

PasswordCheck check_password(std::string_view password, std::string_view stored_hash) {
  auto fields = split_fields(stored_hash);
  if (fields.size() != 4 || fields[0] != "scrypt" || fields[1] != "14") {
    return PasswordCheck::unsupported;
  }
  auto salt = base64_decode(fields[2]);
  auto expected = base64_decode(fields[3]);
  // The length checks also guard the comparison below, which reads kKeyLength bytes from both
  // sides.
  if (!salt || !expected || salt->size() != kSaltLength || expected->size() != kKeyLength) {
    return PasswordCheck::unsupported;
  }
  auto key = scrypt_key(password, *salt, kLog2N, kKeyLength);
  // A derivation that fails counts as a mismatch, never as a match.
  if (!key) return PasswordCheck::mismatch;
  // CRYPTO_memcmp takes the same time wherever the bytes differ.
  return CRYPTO_memcmp(key->data(), expected->data(), kKeyLength) == 0 ? PasswordCheck::match
                                                                       : PasswordCheck::mismatch;
}

// Costs the same derivation, and a slot, as a real check, and drops the result.
void spend_dummy_password_check(std::string_view password) {
  (void)scrypt_key(password, std::string(kSaltLength, '\0'), kLog2N, kKeyLength);
}

}  // namespace ravo
