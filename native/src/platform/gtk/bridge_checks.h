// The four checks a bridge call passes before its command name is even
// decoded: only the app's own top-level pages may reach the commands. A
// cross-origin frame's POST reaches the scheme handler like any other, so
// everything here runs before any side effect.
#pragma once

#include <string>
#include <string_view>

namespace ravo::platform::gtk {

struct BridgeRequestFacts {
  const char* origin = nullptr;   // the Origin header, when sent
  const char* referer = nullptr;  // the Referer header, when sent
  // The URI of the view that made the request; nullptr when the request
  // belongs to no registered view.
  const char* view_uri = nullptr;
  const char* token = nullptr;  // the X-Ravo-Token header
  std::string_view expected_token;
};

// (a) Origin absent or exactly the app origin; (b) Referer inside the app
// ("ravo://localhost/…": the slash keeps "ravo://localhost.evil/" out);
// (c) a registered view showing an app URL; (d) the view's token, compared in
// constant time.
bool bridge_call_permitted(const BridgeRequestFacts& facts);

// Equal texts, in time that depends only on their lengths.
bool tokens_equal(std::string_view a, std::string_view b);

// 32 random bytes (getrandom) as unpadded base64url.
std::string new_view_token();

}  // namespace ravo::platform::gtk
