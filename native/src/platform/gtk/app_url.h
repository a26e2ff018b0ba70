// What counts as the application's own page: ravo://localhost/…, and nothing
// that merely starts like it ("ravo://localhost.evil/").
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace ravo::platform::gtk {

inline constexpr std::string_view kAppOrigin = "ravo://localhost";

// Whether `uri` parses with scheme "ravo" and host "localhost".
bool is_app_url(std::string_view uri);

// A window URL resolved against "ravo://localhost/": "index.html?tray=1" and
// "/?window=chat" become app URLs; anything that resolves elsewhere
// ("//evil/x", "https://x") fails with
// "window url must be an application path: {url}".
Result<std::string> resolve_window_url(std::string_view url);

// What a navigation of an app window may do.
enum class NavigationVerdict {
  kAllow,        // an app URL, about:blank or about:srcdoc
  kOpenOutside,  // a clicked http/https/mailto/tel link: the desktop opens it
  kIgnore,       // anything else stays where it is
};
NavigationVerdict navigation_verdict(std::string_view uri, bool link_clicked);

}  // namespace ravo::platform::gtk
