// Differential: the redaction against a naive reading of its rules, which
// rescans freely and is quadratic but obviously right.
#include "common/text.h"
#include "common/token_formats.h"
#include "hub_http/redact_http_error_text.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

bool ends_url(const std::string& s, size_t i) {
  static const char* kMulti[] = {"\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\xA8",
                                 "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
  if (std::string("\t\n\v\f\r \"'),;]}").find(s[i]) != std::string::npos && s[i] != '\0')
    return true;
  for (const char* m : kMulti) {
    if (s.compare(i, std::string(m).size(), m) == 0) return true;
  }
  for (unsigned char c = 0x80; c <= 0x8A; ++c) {
    if (s.compare(i, 3, std::string("\xE2\x80") + static_cast<char>(c)) == 0) return true;
  }
  return false;
}

std::string naive_urls(const std::string& s) {
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    size_t a = s.find("http://", i), b = s.find("https://", i);
    size_t m = std::min(a, b);
    if (m == std::string::npos) {
      out += s.substr(i);
      break;
    }
    out += s.substr(i, m - i);
    size_t e = m;
    while (e < s.size() && !ends_url(s, e)) ++e;
    std::string token = s.substr(m, e - m);
    size_t se = token.find("://") + 3;
    std::string rest = token.substr(se);
    rest = rest.substr(0, rest.find_first_of("?#"));
    std::string auth = rest.substr(0, rest.find('/'));
    std::string path = rest.find('/') == std::string::npos ? "" : rest.substr(rest.find('/'));
    if (auth.rfind('@') != std::string::npos) auth = auth.substr(auth.rfind('@') + 1);
    out += token.substr(0, se) + auth + path;
    i = e;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  std::string text = ravo::to_lossy_utf8(input);
  std::string out = ravo::hub_http::redact_http_error_text(text);
  // The URL pass alone must agree with the naive reading when the credential
  // pass has nothing to do on its output (cutting a URL's fragment can bring a
  // word like "basic" next to a blank).
  const std::string after_urls = naive_urls(text);
  std::string lowered = after_urls;
  for (auto& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  bool creds_idle = lowered.find("authorization:") == std::string::npos &&
                    lowered.find("cookie:") == std::string::npos &&
                    lowered.find("bearer ") == std::string::npos &&
                    lowered.find("basic ") == std::string::npos;
  for (auto p : ravo::token_formats::kRedactedTokenPrefixes) {
    creds_idle = creds_idle && lowered.find(p) == std::string::npos;
  }
  if (creds_idle && out != after_urls) std::abort();
  // No known token prefix is left where the boundary rule would have matched
  // it: at the start, or behind anything but a letter, digit or underscore.
  // (Redacting twice is not the same as once: "basic [REDACTED]" skips up to
  // the "]", so a second pass leaves "basic [REDACTED]]".)
  std::string out_lowered = out;
  for (auto& c : out_lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  for (auto p : ravo::token_formats::kRedactedTokenPrefixes) {
    for (size_t at = out_lowered.find(p); at != std::string::npos;
         at = out_lowered.find(p, at + 1)) {
      unsigned char before = at == 0 ? ' ' : static_cast<unsigned char>(out_lowered[at - 1]);
      if (!std::isalnum(before) && before != '_') std::abort();
    }
  }
  return 0;
}
