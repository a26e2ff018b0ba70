// Password hashes as the local Hub stores them and the desktop's credential
// recovery writes them: "scrypt$14$<salt>$<key>" with scrypt N = 2^14, r = 8,
// p = 1, a 16-byte salt, a 64-byte key and standard padded Base64 (123
// characters in all).
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace ravo {

// The raw scrypt key (RFC 7914) for N = 2^log2_n, r = 8, p = 1.
Result<std::string> scrypt_key(std::string_view password, std::string_view salt, int log2_n,
                               size_t key_length);

// The stored form for a given 16-byte salt.
Result<std::string> hash_password_with_salt(std::string_view password, std::string_view salt);

// The stored form with a fresh salt (the bytes of a new UUIDv4).
Result<std::string> hash_password(std::string_view password);

enum class PasswordCheck { match, mismatch, unsupported };

// `unsupported` for any layout other than the four fields above with log2N 14
// and salt and key decoding strictly to 16 and 64 bytes.
PasswordCheck check_password(std::string_view password, std::string_view stored_hash);

// Spends the time of one verification, so that an unknown user name answers
// as slowly as a wrong password.
void spend_dummy_password_check(std::string_view password);

}  // namespace ravo
