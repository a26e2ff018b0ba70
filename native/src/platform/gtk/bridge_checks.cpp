/*
 * Decides whether a request may reach the commands, and makes the random token each view must
 * present. The checks run in sequence and the first failure refuses the call.
 */
#include "platform/gtk/bridge_checks.h"

#include <openssl/crypto.h>
#include <sys/random.h>

#include <cerrno>
#include <cstdlib>

#include "common/base64.h"
#include "platform/gtk/app_url.h"

namespace ravo::platform::gtk {

bool tokens_equal(std::string_view a, std::string_view b) {
  // Two empty texts do not match, so an expected token that was never set admits nobody.
  if (a.size() != b.size() || a.empty()) return false;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

bool bridge_call_permitted(const BridgeRequestFacts& facts) {
  // A missing Origin passes here and is left to the Referer check; the text "null", sent by opaque
  // origins, is refused.
  if (facts.origin != nullptr && std::string_view(facts.origin) != kAppOrigin) return false;
  if (facts.referer == nullptr) return false;
  std::string_view referer(facts.referer);
  std::string prefix = std::string(kAppOrigin) + "/";
  if (referer.substr(0, prefix.size()) != prefix) return false;
  if (facts.view_uri == nullptr || !is_app_url(facts.view_uri)) return false;
  if (facts.token == nullptr) return false;
  return tokens_equal(facts.token, facts.expected_token);
}

std::string new_view_token() {
  unsigned char bytes[32];
  std::size_t filled = 0;
  while (filled < sizeof bytes) {
    // getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop
    // continues from `filled`.
    ssize_t n = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Without randomness no token can be trusted; a guessable one would
      // open the commands to any page.
      std::abort();
    }
    filled += static_cast<std::size_t>(n);
  }
  // 32 bytes encode to 44 characters ending in one "=", leaving 43 once the padding is dropped.
  std::string text = base64_encode(std::string_view(reinterpret_cast<char*>(bytes), sizeof bytes));
  for (char& c : text) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  while (!text.empty() && text.back() == '=') text.pop_back();
  return text;
}

}  // namespace ravo::platform::gtk
