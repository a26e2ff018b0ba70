/*
 * Removes secrets from HTTP error text in two passes. The first reduces each URL it finds to
 * scheme, host, port and path; the second scans that result for header names, auth schemes and
 * token prefixes and replaces what follows with a marker. Both passes move a byte cursor forward
 * and copy whatever they do not recognise unchanged.
 */
#include "hub_http/redact_http_error_text.h"

#include "common/text.h"
#include "common/token_formats.h"

#include <array>

namespace ravo::hub_http {
namespace {

constexpr std::string_view kHttp = "http://";
constexpr std::string_view kHttps = "https://";
constexpr std::string_view kRedacted = "[REDACTED]";

// Length of the character at `pos`: its UTF-8 sequence, or 1 for a byte
// that does not start a complete one.
size_t char_length(std::string_view text, size_t pos) {
  auto c = static_cast<unsigned char>(text[pos]);
  // Lead bytes C0 and C1 could only start overlong forms, and F5 and above would exceed U+10FFFF,
  // so they count as single bytes.
  size_t n = (c >= 0xC2 && c <= 0xDF)   ? 2
             : (c >= 0xE0 && c <= 0xEF) ? 3
             : (c >= 0xF0 && c <= 0xF4) ? 4
                                        : 1;
  // A sequence cut off by the end of the text is stepped through byte by byte.
  if (pos + n > text.size()) return 1;
  for (size_t i = 1; i < n; ++i) {
    if ((static_cast<unsigned char>(text[pos + i]) & 0xC0) != 0x80) return 1;
  }
  return n;
}

// Bytes of a character that ends a URL token at `pos`, or 0. White space
// beyond ASCII is matched as its UTF-8 bytes.
size_t url_terminator_length(std::string_view text, size_t pos) {
  auto c = static_cast<unsigned char>(text[pos]);
  switch (c) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case '"':
    case '\'':
    case ')':
    case ',':
    case ';':
    case ']':
    case '}': return 1;
    default: break;
  }
  std::string_view rest = text.substr(pos);
  // substr() clamps at the end, so a short remainder compares unequal instead of reading past the
  // text.
  auto starts = [&](std::string_view p) { return rest.substr(0, p.size()) == p; };
  if (starts("\xC2\x85") || starts("\xC2\xA0")) return 2;
  if (starts("\xE1\x9A\x80") || starts("\xE2\x80\xA8") || starts("\xE2\x80\xA9") ||
      starts("\xE2\x80\xAF") || starts("\xE2\x81\x9F") || starts("\xE3\x80\x80")) {
    return 3;
  }
  if (rest.size() >= 3 && starts("\xE2\x80") && static_cast<unsigned char>(rest[2]) >= 0x80 &&
      static_cast<unsigned char>(rest[2]) <= 0x8A) {
    return 3;  // U+2000..U+200A
  }
  return 0;
}

// Writes one URL token (scheme, host and port, path) without user
// information, query or fragment.
void write_url_token(std::string& out, std::string_view token) {
  // The token must contain "://"; redact_urls() ensures this by starting each token at a scheme
  // match.
  size_t scheme_end = token.find("://") + 3;
  out.append(token.substr(0, scheme_end));
  std::string_view rest = token.substr(scheme_end);
  // Cut first, so that a "/" or "@" inside a query cannot be taken for the start of the path or
  // the end of the user information.
  rest = rest.substr(0, rest.find_first_of("?#"));
  size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  size_t at = authority.rfind('@');
  if (at != std::string_view::npos) authority.remove_prefix(at + 1);
  out.append(authority);
  out.append(path);
}

std::string redact_urls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  // The next occurrence of each scheme is remembered and searched again only
  // once the cursor has passed it, so the pass stays linear when one scheme
  // stops occurring.
  size_t next_http = text.find(kHttp);
  size_t next_https = text.find(kHttps);
  while (pos < text.size()) {
    if (next_http != std::string_view::npos && next_http < pos) next_http = text.find(kHttp, pos);
    if (next_https != std::string_view::npos && next_https < pos) {
      next_https = text.find(kHttps, pos);
    }
    // npos is the largest size_t, so min() picks the scheme that was found and yields npos only
    // when neither remains.
    size_t start = std::min(next_http, next_https);
    if (start == std::string_view::npos) break;
    out.append(text.substr(pos, start - pos));
    size_t end = start;
    while (end < text.size() && url_terminator_length(text, end) == 0) ++end;
    write_url_token(out, text.substr(start, end - start));
    // The terminator is not consumed; it is copied with the plain text that follows. The cursor
    // still advances, since the token holds at least the scheme.
    pos = end;
  }
  if (pos < text.size()) out.append(text.substr(pos));
  return out;
}

bool is_ascii_alnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

enum class Skip { HeaderValue, Credential, TokenChars };

// True while `c` belongs to the secret being dropped. HeaderValue runs through spaces, so
// "Authorization: Bearer abc" becomes "Authorization: [REDACTED]" with the auth scheme gone too,
// while Credential stops at the first space.
bool skips(Skip kind, unsigned char c) {
  switch (kind) {
    case Skip::HeaderValue: return c != '\n' && c != '\r' && c != ',' && c != ';';
    case Skip::Credential:
      switch (c) {
        case '\t':
        case '\n':
        case '\f':
        case '\r':
        case ' ':
        case '"':
        case '\'':
        case ')':
        case ',':
        case ';':
        case ']':
        case '}': return false;
        default: return true;
      }
    case Skip::TokenChars:
      return is_ascii_alnum(c) || c == '+' || c == '-' || c == '.' || c == '/' || c == '=' ||
             c == '_';
  }
  return false;
}

struct Rule {
  std::string_view pattern;
  bool keeps_pattern;          // header and credential rules write the pattern as it stands
  std::string_view separator;  // written between the pattern and "[REDACTED]"
  Skip skip;
  bool underscore_blocks;  // token prefix rules: a preceding "_" blocks the match
};

// The 6 is the number of fixed rows in make_rules() and also the offset where the token prefixes
// begin; change them together.
constexpr size_t kRuleCount = 6 + token_formats::kRedactedTokenPrefixes.size();

// Patterns are compared with lowercased text, so one containing an upper-case letter would never
// match.
constexpr std::array<Rule, kRuleCount> make_rules() {
  std::array<Rule, kRuleCount> rules{{
      {"proxy-authorization:", true, " ", Skip::HeaderValue, false},
      {"authorization:", true, " ", Skip::HeaderValue, false},
      {"set-cookie:", true, " ", Skip::HeaderValue, false},
      {"cookie:", true, " ", Skip::HeaderValue, false},
      {"bearer ", true, "", Skip::Credential, false},
      {"basic ", true, "", Skip::Credential, false},
  }};
  for (size_t i = 0; i < token_formats::kRedactedTokenPrefixes.size(); ++i) {
    rules[6 + i] = {token_formats::kRedactedTokenPrefixes[i], false, "", Skip::TokenChars, true};
  }
  return rules;
}

constexpr auto kRules = make_rules();

std::string redact_credentials(std::string_view text) {
  // Matches are found in the lowered copy but cut from the original, so both must have the same
  // length and offsets.
  std::string lowered = ascii_lowercase(text);
  std::string_view low(lowered);
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    const Rule* applied = nullptr;
    for (const auto& rule : kRules) {
      if (low.substr(pos, rule.pattern.size()) != rule.pattern) continue;
      if (pos > 0) {
        // A match must not start inside a word: "xbearer abc" is left alone, but "my_bearer abc"
        // becomes "my_bearer [REDACTED]", as "_" blocks only the token prefix rules.
        auto before = static_cast<unsigned char>(text[pos - 1]);
        if (is_ascii_alnum(before) || (rule.underscore_blocks && before == '_')) continue;
      }
      applied = &rule;
      break;
    }
    if (applied == nullptr) {
      // Steps over a whole character, so no rule is tried in the middle of a UTF-8 sequence.
      size_t n = char_length(text, pos);
      out.append(text.substr(pos, n));
      pos += n;
      continue;
    }
    // Copied from the original text to keep its letter case. Token prefixes are not written, so
    // the marker replaces the entire token.
    if (applied->keeps_pattern) {
      out.append(text.substr(pos, applied->pattern.size()));
      out.append(applied->separator);
    }
    out.append(kRedacted);
    // The pattern is skipped even when no secret follows it, which guarantees progress. "Bearer
    // abc, retry" ends up as "Bearer [REDACTED], retry".
    pos += applied->pattern.size();
    while (pos < text.size() && skips(applied->skip, static_cast<unsigned char>(text[pos]))) ++pos;
  }
  return out;
}

}  // namespace

std::string redact_http_error_text(std::string_view text) {
  if (text.empty()) return {};
  // URLs go first. A marker placed inside user information would end the URL token at its "]", and
  // the rest, query included, would be copied through. Tokens in a URL's path survive the first
  // pass and are left to the second.
  return redact_credentials(redact_urls(text));
}

std::string redacted_excerpt(std::string_view text) {
  // Redaction runs on the full text before the excerpt is made, so the rules see complete
  // patterns.
  return quoted_value_excerpt(redact_http_error_text(text));
}

}  // namespace ravo::hub_http
