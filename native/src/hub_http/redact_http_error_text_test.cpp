/*
 * Compares what redact_http_error_text returns with the exact text expected of it. A table of
 * named rows drives one parameterized test, so a row that fails is reported by its own name. Two
 * separate tests cover what a table row would not show well: running time on a long text, and
 * bytes that are not valid UTF-8.
 */
#include "hub_http/redact_http_error_text.h"

#include <gtest/gtest.h>

#include <chrono>

namespace ravo::hub_http {
namespace {

// One row of the table. The name also becomes part of the test's name, so it must stay distinct
// once punctuation and spaces have turned into underscores.
struct RedactCase {
  const char* name;
  std::string input;
  std::string expected;
};

class RedactTable : public ::testing::TestWithParam<RedactCase> {};

TEST_P(RedactTable, Redacts) {
  EXPECT_EQ(redact_http_error_text(GetParam().input), GetParam().expected) << GetParam().input;
}

// Several rows come in pairs that fix where a rule ends. "X-Authorization: secret" is redacted
// because a hyphen may stand before the header name, while "XAuthorization: secret" is kept.
// Likewise "-ktsv_abc" loses its token and "x_utsv_abc" does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, RedactTable,
    ::testing::Values(
        RedactCase{"empty", "", ""},
        RedactCase{"plain text unchanged", "connection refused (os error 111)",
                   "connection refused (os error 111)"},
        RedactCase{"userinfo port query fragment",
                   "request to https://us@er:pw@hub.example:8443/api/x?token=abc#frag failed",
                   "request to https://hub.example:8443/api/x failed"},
        RedactCase{"url in parentheses", "see (http://h/p?q=1) now", "see (http://h/p) now"},
        RedactCase{"only closing brackets end a url", "http://h/a[b<c>|d(e?x]",
                   "http://h/a[b<c>|d(e]"},
        RedactCase{"capital scheme unchanged", "HTTP://u:p@h/?q", "HTTP://u:p@h/?q"},
        RedactCase{"authority without path", "http://user@host?x=1", "http://host"},
        RedactCase{"at sign only in path stays", "http://h/a@b", "http://h/a@b"},
        RedactCase{"unicode white space ends url", "http://h/a?x\u3000tail",
                   "http://h/a\u3000tail"},
        RedactCase{"nbsp ends url", "http://h/?q\u00a0t", "http://h/\u00a0t"},
        RedactCase{"two urls", "http://a/?1 https://b/#2", "http://a/ https://b/"},
        RedactCase{"authorization header", "Authorization: Bearer abc.def\nnext",
                   "Authorization: [REDACTED]\nnext"},
        RedactCase{"proxy-authorization wins", "proxy-authorization: Basic Zm9v",
                   "proxy-authorization: [REDACTED]"},
        RedactCase{"hyphen before header name", "X-Authorization: secret",
                   "X-Authorization: [REDACTED]"},
        RedactCase{"letter glued before header name", "XAuthorization: secret",
                   "XAuthorization: secret"},
        RedactCase{"cookie list keeps second", "Cookie: a=1; b=2", "Cookie: [REDACTED]; b=2"},
        RedactCase{"set-cookie", "SET-COOKIE: sid=1, x", "SET-COOKIE: [REDACTED], x"},
        RedactCase{"bearer in running text", "got bEaReR abc123 from server",
                   "got bEaReR [REDACTED] from server"},
        RedactCase{"basic before quote", "basic Zm9v\"x", "basic [REDACTED]\"x"},
        RedactCase{"header name at end", "authorization:", "authorization: [REDACTED]"},
        RedactCase{"user token at start", "utsv_AbC-1.2/3+=_x rest", "[REDACTED] rest"},
        RedactCase{"user token after quote", "'ntsv_abc'", "'[REDACTED]'"},
        RedactCase{"token after underscore kept", "x_utsv_abc", "x_utsv_abc"},
        RedactCase{"token after letter kept", "xatsv_abc", "xatsv_abc"},
        RedactCase{"token after hyphen redacted", "-ktsv_abc", "-[REDACTED]"},
        RedactCase{"token prefix any case", "UTSV_abc", "[REDACTED]"},
        RedactCase{"code host tokens", "ghp_x github_pat_y", "[REDACTED] [REDACTED]"},
        RedactCase{"ai key", "key xai-abc", "key [REDACTED]"},
        RedactCase{"multibyte before pattern", "é bearer x", "é bearer [REDACTED]"},
        RedactCase{"url then header", "https://u:p@h/x?t Authorization: y",
                   "https://h/x Authorization: [REDACTED]"}),
    [](const auto& info) {
      std::string n = info.param.name;
      for (auto& c : n) {
        // GoogleTest accepts only letters, digits and underscores here, so "two urls" becomes
        // "two_urls". The cast matters because isalnum is undefined for a negative char.
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return n;
    });

TEST(RedactHttpErrorText, LinearWhenOneSchemeStopsOccurring) {
  std::string text;
  for (int i = 0; i < 200000; ++i) text += "http://h/?q ";
  auto start = std::chrono::steady_clock::now();
  std::string out = redact_http_error_text(text);
  auto elapsed = std::chrono::steady_clock::now() - start;
  // Each 12-byte piece loses its "?q", so 2,400,000 bytes shrink to 2,000,000.
  EXPECT_EQ(out.size(), text.size() - 200000 * 2);
  EXPECT_LT(elapsed, std::chrono::seconds(2));
}

// 0xff and 0xfe never occur in UTF-8, and 0xc3 at the end lacks its second byte. The credential
// between them must still be found.
TEST(RedactHttpErrorText, InvalidUtf8IsCopiedThrough) {
  std::string text = "\xff\xfe bearer x \xc3";
  EXPECT_EQ(redact_http_error_text(text), "\xff\xfe bearer [REDACTED] \xc3");
}

}  // namespace
}  // namespace ravo::hub_http
