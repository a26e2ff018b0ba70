// Redaction of secrets from every text that a local node shows.
//
//   std::string shown = redact_secrets(line, info.secret_values);
//
// The node's known secret values go first (longest first, as the caller
// orders them), then the seventeen secret patterns in their fixed order,
// each on the output of the one before; a result of more than 4000
// characters is then cut to 4000 followed by " …(截断)".
#pragma once

#include <re2/re2.h>

#include <span>
#include <string>
#include <string_view>

namespace ravo::local_node {

inline constexpr std::string_view kRedactedMarker = "[REDACTED]";
inline constexpr std::size_t kRedactedTextMaxChars = 4000;
inline constexpr std::string_view kCutSuffix = " …(截断)";

// Never fails. The text should be UTF-8; other bytes are passed through, and
// the cut counts characters by their lead bytes, so it never splits one.
std::string redact_secrets(std::string_view text, std::span<const std::string> known_values);

// The same without the no-match prefilter: every pass runs. Tests, the fuzz
// target and the benchmark use it to prove the prefilter changes nothing.
std::string redact_secrets_sequential(std::string_view text,
                                      std::span<const std::string> known_values);

// Every non-overlapping match of `re`, left to right, becomes "[REDACTED]".
std::string replace_matches_redacted(const RE2& re, std::string_view text);

// True for exactly the eight texts that already read as redacted:
// "[REDACTED]", "[REDACTED", and each product token prefix followed by
// "_[REDACTED]" or "_[REDACTED".
bool is_redaction_marker(std::string_view text);

// The first 4000 characters and the cut suffix, or the text unchanged.
std::string cut_to_redaction_limit(std::string text);

}  // namespace ravo::local_node
