// Prefixes of the bearer tokens this system knows by sight.
//
// The Hub issues its own tokens with the first four prefixes; the local Hub
// stand-in issues exactly these, and the interface recognises a person's token
// by the user-token prefix. The HTTP error redaction replaces every token that
// starts with any prefix of `kRedactedTokenPrefixes`, tried in this order.
#pragma once

#include <array>
#include <string_view>

namespace ravo::token_formats {

// Hub tokens: a prefix followed by URL-safe Base64 characters.
inline constexpr std::string_view kHubUserTokenPrefix = "utsv_";
inline constexpr std::string_view kHubNodeTokenPrefix = "ntsv_";
inline constexpr std::string_view kHubAgentTokenPrefix = "atsv_";
inline constexpr std::string_view kHubAccessTokenPrefix = "ktsv_";

// Foreign credentials that commonly end up in error texts.
inline constexpr std::string_view kCodeHostClassicTokenPrefix = "ghp_";
inline constexpr std::string_view kCodeHostFineGrainedTokenPrefix = "github_pat_";
inline constexpr std::string_view kAiProviderKeyPrefix = "xai-";

inline constexpr std::array<std::string_view, 4> kHubTokenPrefixes = {
    kHubUserTokenPrefix, kHubNodeTokenPrefix, kHubAgentTokenPrefix, kHubAccessTokenPrefix};

// Order matters: the redaction tries them one after the other.
inline constexpr std::array<std::string_view, 7> kRedactedTokenPrefixes = {
    kHubUserTokenPrefix,   kHubNodeTokenPrefix,         kHubAgentTokenPrefix,
    kHubAccessTokenPrefix, kCodeHostClassicTokenPrefix, kCodeHostFineGrainedTokenPrefix,
    kAiProviderKeyPrefix};

}  // namespace ravo::token_formats
