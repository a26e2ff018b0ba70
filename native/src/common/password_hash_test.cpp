#include "common/password_hash.h"

#include <gtest/gtest.h>

#include <string>

namespace ravo {
namespace {

std::string from_hex(std::string_view hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  }
  return out;
}

std::string to_hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

constexpr std::string_view kRecoveryPassword =
    "11111111-2222-4333-8444-555555555555-66666666-7777-4888-9999-aaaaaaaaaaaa-Q7!";
constexpr std::string_view kRecoveryHash =
    "scrypt$14$ABEiM0RVRneImaq7zN3u/w==$nU2sL6yUC7eHh1xpPGHpmCExyq+PB0G9DEfSQM2ypzDLlIBFL72YVUuY5SI"
    "99v8s47pRqZMT/d90Fdh3o7TN5w==";

TEST(PasswordHash, MatchesTheRfc7914Vector) {
  auto key = scrypt_key("pleaseletmein", "SodiumChloride", 14, 64);
  ASSERT_TRUE(key.ok()) << key.error();
  EXPECT_EQ(to_hex(*key),
            "7023bdcb3afd7348461c06cd81fd38ebfda8fbba904f8e3ea9b543f6545da1f2d5432955613f0fcf62"
            "d49705242a9af9e61e85dc0d651e40dfcf017b45575887");
}

TEST(PasswordHash, WritesTheLayoutTheRecoveryWrites) {
  auto hash =
      hash_password_with_salt(kRecoveryPassword, from_hex("00112233445546778899aabbccddeeff"));
  ASSERT_TRUE(hash.ok()) << hash.error();
  EXPECT_EQ(*hash, kRecoveryHash);
  EXPECT_EQ(hash->size(), 123u);
  EXPECT_EQ(check_password(kRecoveryPassword, kRecoveryHash), PasswordCheck::match);
}

TEST(PasswordHash, FreshHashesUseFreshSaltsAndVerify) {
  auto first = hash_password("correct horse");
  auto second = hash_password("correct horse");
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_NE(*first, *second);
  EXPECT_EQ(first->size(), 123u);
  EXPECT_EQ(check_password("correct horse", *first), PasswordCheck::match);
  EXPECT_EQ(check_password("correct horsf", *first), PasswordCheck::mismatch);
}

TEST(PasswordHash, RefusesEveryOtherLayoutWithoutCrashing) {
  std::string valid(kRecoveryHash);
  std::string salt = "ABEiM0RVRneImaq7zN3u/w==";
  std::string key = valid.substr(valid.rfind('$') + 1);
  struct Case {
    const char* what;
    std::string stored;
  };
  const Case cases[] = {
      {"other log2N", "scrypt$13$" + salt + "$" + key},
      {"salt without padding", "scrypt$14$ABEiM0RVRneImaq7zN3u/w$" + key},
      {"non-Base64 character", "scrypt$14$ABEiM0RVRneImaq7zN3u/w=*$" + key},
      {"63-byte key", "scrypt$14$" + salt + "$" + key.substr(0, 84)},
      {"five fields", valid + "$x"},
      {"three fields", "scrypt$14$" + salt},
      {"other algorithm", "bcrypt$14$" + salt + "$" + key},
      {"empty text", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(check_password(kRecoveryPassword, c.stored), PasswordCheck::unsupported) << c.what;
  }
  EXPECT_EQ(check_password("wrong password", valid), PasswordCheck::mismatch);
}

}  // namespace
}  // namespace ravo
