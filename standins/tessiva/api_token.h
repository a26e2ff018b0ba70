// Bearer tokens: a kind prefix followed by 43 URL-safe Base64 characters
// (32 random bytes). Only their SHA-256 is ever stored.
#pragma once

#include "common/result.h"

#include <optional>
#include <string>
#include <string_view>

namespace tessiva {

enum class TokenKind { user, node, daemon };

// "user", "node", "daemon": the `kind` column and the listed kind.
std::string_view token_kind_name(TokenKind kind);
std::optional<TokenKind> token_kind_from_name(std::string_view name);

// A fresh token with the kind's prefix.
ravo::Result<std::string> new_api_token(TokenKind kind);

// Lower-case hex SHA-256 of the token text, the `token_hash` column.
std::string token_hash(std::string_view token);

// Random bytes from the OpenSSL generator.
ravo::Result<void> random_bytes(unsigned char* out, size_t length);

}  // namespace tessiva
