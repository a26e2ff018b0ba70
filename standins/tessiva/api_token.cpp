#include "api_token.h"

#include "common/base64.h"
#include "common/token_formats.h"

#include <fmt/format.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>

namespace tessiva {

namespace {

// URL-safe Base64 without padding, so a token fits in a header, a URL and
// both token classes of the error redaction.
std::string base64url_unpadded(const unsigned char* data, size_t length) {
  std::string text =
      ravo::base64_encode(std::string_view(reinterpret_cast<const char*>(data), length));
  while (!text.empty() && text.back() == '=') text.pop_back();
  for (char& c : text) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  return text;
}

}  // namespace

std::string_view token_kind_name(TokenKind kind) {
  switch (kind) {
    case TokenKind::user: return "user";
    case TokenKind::node: return "node";
    case TokenKind::daemon: return "daemon";
  }
  return "user";
}

std::optional<TokenKind> token_kind_from_name(std::string_view name) {
  if (name == "user") return TokenKind::user;
  if (name == "node") return TokenKind::node;
  if (name == "daemon") return TokenKind::daemon;
  return std::nullopt;
}

ravo::Result<void> random_bytes(unsigned char* out, size_t length) {
  if (RAND_bytes(out, static_cast<int>(length)) != 1) {
    return ravo::Error("random generator failed");
  }
  return ravo::ok();
}

ravo::Result<std::string> new_api_token(TokenKind kind) {
  namespace formats = ravo::token_formats;
  std::array<unsigned char, 32> bytes{};
  TRY(random_bytes(bytes.data(), bytes.size()));
  std::string_view prefix = kind == TokenKind::user   ? formats::kHubUserTokenPrefix
                            : kind == TokenKind::node ? formats::kHubNodeTokenPrefix
                                                      : formats::kHubAgentTokenPrefix;
  return std::string(prefix) + base64url_unpadded(bytes.data(), bytes.size());
}

std::string token_hash(std::string_view token) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(token.data(), token.size(), digest, &length, EVP_sha256(), nullptr);
  std::string hex;
  hex.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) hex += fmt::format("{:02x}", digest[i]);
  return hex;
}

}  // namespace tessiva
