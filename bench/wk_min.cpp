// The cold-start and memory peer of quillora-desktop: one 1200x800 window
// with one web view over the same embedded assets, data directories and
// ravo://localhost scheme, and nothing of the shell (no context thread,
// router, bridge, window registry or tray). With RAVO_BENCH_FIRST_PAINT=1 it
// prints "RAVO_FIRST_PAINT <CLOCK_MONOTONIC ns>" at the first paint and ends.
#include <gtk/gtk.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

#include "platform/gtk/asset_serving.h"
#include "platform/gtk/asset_table.h"
#include "platform/gtk/page_reply.h"

namespace {

// The outer callback runs before the first frame is painted and the inner one before the next, so
// the POST goes out only once a frame has been produced. Its relative address resolves against the
// page's own origin and so arrives in serve().
constexpr const char* kFirstPaintScript = "requestAnimationFrame(() => requestAnimationFrame(() => "
                                          "fetch('/__bench/first-paint', {method: 'POST'})));";

// Written once in main() before the scheme is registered. While it is false, the marker path is
// looked up like any other asset.
bool g_first_paint_marker = false;
std::string g_csp;

// Each path through here ends the request once, with a reply or an error, or ends the whole
// process.
void serve(WebKitURISchemeRequest* request, gpointer) {
  std::string_view path = webkit_uri_scheme_request_get_path(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (g_first_paint_marker && method && std::string_view(method) == "POST" &&
      path == "/__bench/first-paint") {
    // The clock is read before any output, so the cost of printing stays out of the figure.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Seconds are widened before the multiplication: 12 s and 345 ns print as 12000000345.
    printf("RAVO_FIRST_PAINT %lld\n",
           static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    // _exit() skips the usual stdio flush, so without this call the line would be lost whenever
    // stdout is a pipe and therefore fully buffered.
    fflush(nullptr);
    _exit(0);
  }
  auto served = ravo::assets::serve_asset(ravo::assets::web_assets(), path);
  if (!served.ok()) {
    // WebKit does not take over the error, so it is freed here after the call.
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, served.error().c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // Only HTML replies carry the policy. The bytes are moved out in both branches, so served must
  // not be read for them afterwards.
  if (served->is_html) {
    ravo::platform::gtk::finish_scheme_request(request, 200, served->content_type,
                                               std::move(served->bytes),
                                               {{"Content-Security-Policy", g_csp}});
  } else {
    ravo::platform::gtk::finish_scheme_request(request, 200, served->content_type,
                                               std::move(served->bytes));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* marker = g_getenv("RAVO_BENCH_FIRST_PAINT");
  g_first_paint_marker = marker != nullptr && std::string_view(marker) == "1";
  // Must come before GTK is initialised, since that opens the display. The order matters too: X11
  // is tried first, then Wayland.
  gdk_set_allowed_backends("x11,wayland");
  g_set_prgname("top.pelmor.quillora.desktop");
  if (!gtk_init_check(&argc, &argv)) {
    fprintf(stderr, "wk_min: cannot open display\n");
    return 101;
  }
  // Has to be filled before the load starts, because serve() copies it into the page's reply.
  g_csp = ravo::assets::content_security_policy(ravo::assets::web_assets());

  std::string suffix = "/top.pelmor.quillora.desktop/webview";
  std::string data = g_get_user_data_dir() + suffix, cache = g_get_user_cache_dir() + suffix;
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  // No user data or destroy callback is passed, as serve() works from the globals alone.
  webkit_web_context_register_uri_scheme(context, "ravo", serve, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "ravo");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "ravo");

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  if (g_first_paint_marker) {
    // The list must end in a null pointer. It keeps the script off pages of other origins.
    const gchar* allow[] = {"ravo://localhost/*", nullptr};
    WebKitUserScript* script =
        webkit_user_script_new(kFirstPaintScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }
  // Both properties can be set only at construction, hence g_object_new().
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", content, nullptr));
  // GdkRGBA channels run from 0 to 1, so the 8-bit values 17, 17, 19 are divided by 255.
  GdkRGBA background{17 / 255.0, 17 / 255.0, 19 / 255.0, 1.0};
  webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &background);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Ravo");
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "ravo://localhost/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
