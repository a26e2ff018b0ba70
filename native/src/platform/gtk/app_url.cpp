/*
 * Decides which addresses belong to the application by parsing them with GLib rather than matching
 * a prefix. Window URLs are resolved against the app root and then put to the same test as
 * navigations, so both share one definition of an app page.
 */
#include "platform/gtk/app_url.h"

#include <glib.h>

#include "platform/api/opener.h"

namespace ravo::platform::gtk {

bool is_app_url(std::string_view uri) {
  std::string text(uri);
  GUri* parsed = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (parsed == nullptr) return false;
  const char* scheme = g_uri_get_scheme(parsed);
  const char* host = g_uri_get_host(parsed);
  bool app = scheme != nullptr && host != nullptr && g_ascii_strcasecmp(scheme, "ravo") == 0 &&
             g_ascii_strcasecmp(host, "localhost") == 0 && g_uri_get_port(parsed) == -1 &&
             g_uri_get_userinfo(parsed) == nullptr;
  g_uri_unref(parsed);
  return app;
}

Result<std::string> resolve_window_url(std::string_view url) {
  std::string text(url);
  gchar* resolved =
      g_uri_resolve_relative("ravo://localhost/", text.c_str(), G_URI_FLAGS_NONE, nullptr);
  // A failed resolve returns null, which becomes empty text and takes the error return below.
  std::string out = resolved ? resolved : "";
  g_free(resolved);
  if (out.empty() || !is_app_url(out))
    return Error::format("window url must be an application path: {}", url);
  return out;
}

NavigationVerdict navigation_verdict(std::string_view uri, bool link_clicked) {
  if (uri == "about:blank" || uri == "about:srcdoc" || is_app_url(uri))
    return NavigationVerdict::kAllow;
  // Without a click, even an openable link is ignored, so a page cannot open the desktop's browser
  // by navigating itself.
  if (link_clicked && check_openable_url(uri).ok()) return NavigationVerdict::kOpenOutside;
  return NavigationVerdict::kIgnore;
}

}  // namespace ravo::platform::gtk
