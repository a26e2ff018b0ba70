/*
 * Hosts the program's web pages in GTK windows, one WebKit view per window, addressed by label.
 * create_window builds a WindowRecord, connects the signal handlers with that record as their data
 * and stores it in windows_, which owns it; the other label methods look it up there. Signals come
 * back through ShellCallbacks, which update the record, call the hooks or send events to the page.
 * An event goes out when record.listened names it, and that set is emptied for each new document.
 * Both forget and the destructor disconnect the handlers before they free a record.
 */
#include "platform/gtk/gtk_shell.h"

#include <gdk/gdkx.h>

#include <algorithm>
#include <cmath>

#include "common/json/dom.h"
#include "common/text.h"
#include "platform/gtk/app_url.h"
#include "platform/gtk/asset_serving.h"
#include "platform/gtk/bridge_checks.h"
#include "platform/gtk/event_names.h"
#include "platform/gtk/gtk_main_loop.h"
#include "platform/gtk/gtk_shell_internal.h"
#include "platform/gtk/shell_init_script.h"

namespace ravo::platform::gtk {

namespace {

// The body of a function whose parameters n and p are bound by deliver_to_record, so neither needs
// escaping as script text. The first test makes the call a no-op on a page where the shell's
// object is not set up.
constexpr const char* kDeliverScript =
    "return window.__RAVO_SHELL__ && window.__RAVO_SHELL__.deliver(n, p);";

// Returns -1 for anything but a hex digit, which parse_hex_color takes as a failed parse.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Languages for navigator.languages: GLib's list without the C locale and
// without encodings or modifiers ("zh_CN.UTF-8", "de_DE@euro"), as "zh-CN".
std::vector<std::string> preferred_languages() {
  std::vector<std::string> out;
  for (const gchar* const* name = g_get_language_names(); name && *name; ++name) {
    std::string lang(*name);
    // GLib lists a locale in several forms, most preferred first. "zh_CN.UTF-8", "zh_CN",
    // "zh.UTF-8", "zh", "C" becomes "zh-CN", "zh": the plain forms follow the skipped ones, so no
    // language is lost.
    if (lang == "C" || lang == "POSIX" || lang.find('.') != std::string::npos ||
        lang.find('@') != std::string::npos)
      continue;
    std::replace(lang.begin(), lang.end(), '_', '-');
    if (std::find(out.begin(), out.end(), lang) == out.end()) out.push_back(lang);
  }
  return out;
}

}  // namespace

// Accepts "#rrggbb" and "#rrggbbaa" and leaves *out untouched on failure. "#ff8000" gives red
// 255/255, green 128/255, blue 0 and, as no alpha is written, the preset 255 for opaque.
bool parse_hex_color(std::string_view text, GdkRGBA* out) {
  if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return false;
  int parts[4] = {0, 0, 0, 255};
  // Three passes for 7 characters, four for 9. Pair i starts at index 1 + 2 * i, so green (i = 1)
  // is read from indexes 3 and 4.
  for (std::size_t i = 0; i < (text.size() - 1) / 2; ++i) {
    int hi = hex_digit(text[1 + 2 * i]), lo = hex_digit(text[2 + 2 * i]);
    if (hi < 0 || lo < 0) return false;
    parts[i] = hi * 16 + lo;
  }
  *out = GdkRGBA{parts[0] / 255.0, parts[1] / 255.0, parts[2] / 255.0, parts[3] / 255.0};
  return true;
}

// Colors both layers: the view where the page paints nothing, and the window behind it, which can
// show before the view has drawn. May be called again for the same record.
void apply_background(GtkShell::WindowRecord& record, const GdkRGBA& color) {
  webkit_web_view_set_background_color(record.view, &color);
  // The provider is added to the window once and reloaded below on later calls, so rules do not
  // pile up. It is attached to this window's own style context and does not style other windows.
  if (!record.css) {
    record.css = GObjectRef<GtkCssProvider>::adopt(gtk_css_provider_new());
    gtk_style_context_add_provider(gtk_widget_get_style_context(record.window),
                                   GTK_STYLE_PROVIDER(record.css.get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  gchar* rgba = gdk_rgba_to_string(&color);
  std::string css = std::string("window { background-color: ") + rgba + "; }";
  g_free(rgba);
  gtk_css_provider_load_from_data(record.css.get(), css.c_str(), -1, nullptr);
}

// Signal handlers: plain functions with C linkage conventions, reaching the
// shell through the record they were connected with.
struct ShellCallbacks {
  // The scheme belongs to the shared web context, so the data here is the shell itself, not a
  // window's record.
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer shell) {
    static_cast<GtkShell*>(shell)->handle_scheme_request(request);
  }

  static void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
    // No page can save a file this way: a download is cancelled as soon as the context reports it.
    webkit_download_cancel(download);
  }

  static void on_window_destroy(GtkWidget*, gpointer data) {
    auto* record = static_cast<GtkShell::WindowRecord*>(data);
    // Frees the record, so nothing may touch it after this call.
    record->shell->forget(record);
  }

  static gboolean on_focus_in(GtkWidget*, GdkEventFocus*, gpointer data) {
    auto* record = static_cast<GtkShell::WindowRecord*>(data);
    record->focused = true;
    record->shell->emit_own_event(*record, "shell:window-focus", {{"focused", true}});
    // FALSE lets GTK's own focus handling run as well; the window's active state depends on it.
    return FALSE;
  }

  static gboolean on_focus_out(GtkWidget*, GdkEventFocus*, gpointer data) {
    auto* record = static_cast<GtkShell::WindowRecord*>(data);
    record->focused = false;
    record->shell->emit_own_event(*record, "shell:window-focus", {{"focused", false}});
    if (record->on_focus_lost) {
      // Run now, inside the event, through a copy: the handler may close
      // the window, which frees the record and the handler stored in it
      // (GTK keeps the widget alive until the event is done).
      std::function<void()> handler = record->on_focus_lost;
      handler();
    }
    return FALSE;
  }

  static gboolean on_configure(GtkWidget* widget, GdkEventConfigure* event, gpointer data) {
    auto* record = static_cast<GtkShell::WindowRecord*>(data);
    // GDK reports logical pixels, while these events carry physical ones: x = 100 at scale 2 is
    // sent as 200. Both events go out on each configure, even if just the position or just the
    // size changed.
    int scale = gtk_widget_get_scale_factor(widget);
    record->shell->emit_own_event(*record, "shell:window-moved",
                                  {{"x", event->x * scale}, {"y", event->y * scale}});
    record->shell->emit_own_event(
        *record, "shell:window-resized",
        {{"width", event->width * scale}, {"height", event->height * scale}});
    return FALSE;
  }

  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    auto* record = static_cast<GtkShell::WindowRecord*>(data);
    // new_window_state holds the complete state, not only what changed, so both flags can be
    // overwritten each time.
    record->minimized = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    record->maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    return FALSE;
  }

  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    // Committed is the point where the new document replaces the old one. Earlier stages still
    // belong to the old page, whose listeners must keep working in case the load fails.
    if (event != WEBKIT_LOAD_COMMITTED) return;
    auto* record = static_cast<GtkShell::WindowRecord*>(data);
    // A new document has no listeners until its scripts register them.
    record->listened.clear();
    record->shell->document_gone(*record);
  }

  // TRUE means the decision has been made here; FALSE leaves it to WebKit. Content WebKit cannot
  // display is ignored rather than turned into a download, and other responses take WebKit's
  // default path.
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer data) {
    auto* record = static_cast<GtkShell::WindowRecord*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      if (!webkit_response_policy_decision_is_mime_type_supported(response)) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      return FALSE;
    }
    // Navigation and new-window decisions share this type, so the cast holds for both once
    // responses have been handled above.
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = webkit_uri_request_get_uri(request);
    bool clicked = webkit_navigation_action_get_navigation_type(action) ==
                   WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
    switch (navigation_verdict(uri ? uri : "", clicked)) {
      case NavigationVerdict::kAllow:
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
          // No script-opened windows: the interface opens its windows
          // through create_webview_window.
          webkit_policy_decision_ignore(decision);
        } else {
          webkit_policy_decision_use(decision);
        }
        return TRUE;
      case NavigationVerdict::kOpenOutside:
        // The view stays on its page; the address is handed to the hook, if one is set, and
        // dropped otherwise.
        webkit_policy_decision_ignore(decision);
        if (record->shell->hooks_.open_outside) record->shell->hooks_.open_outside(uri);
        return TRUE;
      case NavigationVerdict::kIgnore: webkit_policy_decision_ignore(decision); return TRUE;
    }
    return TRUE;
  }

  // Null tells WebKit that no view was made, so a script's window.open gets no window.
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

  static gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request,
                                        gpointer) {
    // Judged by the page the view shows at this moment: a view with no address yet, or one that is
    // not on an app page, is refused whatever it asks for.
    const char* uri = webkit_web_view_get_uri(view);
    bool app_page = uri != nullptr && is_app_url(uri);
    bool allow = false;
    if (app_page && WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
      auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
      // Voice input needs the microphone; nothing asks for the camera.
      allow = webkit_user_media_permission_is_for_audio_device(media) &&
              !webkit_user_media_permission_is_for_video_device(media) &&
              !webkit_user_media_permission_is_for_display_device(media);
    } else if (app_page && WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) {
      // Device information is what a page needs to list its audio inputs and outputs; it opens no
      // device by itself.
      allow = true;
    }
    if (allow) {
      webkit_permission_request_allow(request);
    } else {
      webkit_permission_request_deny(request);
    }
    // The request has been answered either way, so WebKit's default handler must not answer it
    // again.
    return TRUE;
  }

  // TRUE in every case: WebKit's own notification would bypass the
  // notifier's worker and identity.
  static gboolean on_show_notification(WebKitWebView* view, WebKitNotification* notification,
                                       gpointer data) {
    auto* record = static_cast<GtkShell::WindowRecord*>(data);
    const char* uri = webkit_web_view_get_uri(view);
    // A notification from any other page is swallowed without reaching the hook.
    if (uri == nullptr || !is_app_url(uri)) return TRUE;
    const auto& hook = record->shell->hooks_.on_page_notification;
    if (hook) {
      const char* title = webkit_notification_get_title(notification);
      const char* body = webkit_notification_get_body(notification);
      // WebKit may return null for either text, and a null pointer must not be made into a string.
      hook(title != nullptr ? title : "", body != nullptr ? body : "");
    }
    return TRUE;
  }

  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                  WebKitHitTestResult*, gpointer data) {
    auto* record = static_cast<GtkShell::WindowRecord*>(data);
    // The panel closes when it loses the focus, and a menu takes it.
    if (record->is_panel) return TRUE;
    // Removing an item changes the menu's own list, so the loop walks a copy. The copy shares the
    // items, which is why g_list_free releases just its nodes.
    GList* items = g_list_copy(webkit_context_menu_get_items(menu));
    for (GList* it = items; it != nullptr; it = it->next) {
      auto* item = WEBKIT_CONTEXT_MENU_ITEM(it->data);
      switch (webkit_context_menu_item_get_stock_action(item)) {
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK:
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK:
        case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK:
        case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD:
        case WEBKIT_CONTEXT_MENU_ACTION_STOP:
        case WEBKIT_CONTEXT_MENU_ACTION_RELOAD: webkit_context_menu_remove(menu, item); break;
        default: break;
      }
    }
    g_list_free(items);
    // FALSE shows the menu with what is left, such as the editing entries.
    return FALSE;
  }
};

// Sets up the one web context that the windows share, so storage, cache, the ravo scheme and the
// download handler are configured once. This has to be done before create_window makes the first
// view.
GtkShell::GtkShell(GtkMainLoop& loop, ShellOptions options)
    : loop_(loop), options_(std::move(options)) {
  if (options_.assets != nullptr) csp_ = assets::content_security_policy(*options_.assets);
  auto data = GObjectRef<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
      "base-data-directory", options_.data_directory.c_str(), "base-cache-directory",
      options_.cache_directory.c_str(), nullptr));
  context_ = GObjectRef<WebKitWebContext>::adopt(
      webkit_web_context_new_with_website_data_manager(data.get()));
  // The context keeps a plain pointer to this shell and passes it to on_scheme_request for each
  // request.
  webkit_web_context_register_uri_scheme(context_.get(), "ravo", ShellCallbacks::on_scheme_request,
                                         this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_.get());
  // Makes ravo pages count as secure contexts, which web features such as microphone capture
  // require; the next line lets the scheme take part in CORS requests.
  webkit_security_manager_register_uri_scheme_as_secure(security, "ravo");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "ravo");
  g_signal_connect(context_.get(), "download-started",
                   G_CALLBACK(ShellCallbacks::on_download_started), nullptr);

  std::vector<std::string> languages = preferred_languages();
  if (!languages.empty()) {
    // The array borrows its text from languages, which must stay alive and unchanged until the
    // call below. WebKit finds the end by the null entry.
    std::vector<const gchar*> names;
    for (const std::string& l : languages) names.push_back(l.c_str());
    names.push_back(nullptr);
    webkit_web_context_set_preferred_languages(context_.get(), names.data());
  }
  // Page notifications of the app's own origin are granted; the notifier
  // shows them.
  WebKitSecurityOrigin* app = webkit_security_origin_new_for_uri("ravo://localhost/");
  GList* allowed = g_list_append(nullptr, app);
  webkit_web_context_initialize_notification_permissions(context_.get(), allowed, nullptr);
  g_list_free(allowed);
  webkit_security_origin_unref(app);
  // Closing the last window ends the loop with exit code 0. The result is dropped because the one
  // error request_exit reports is that no loop is running, and then there is nothing to stop.
  on_last_closed_ = [this] { (void)loop_.request_exit(0); };
}

// Handlers are disconnected first, so destroying the windows here does not reach forget: no hook
// runs and no exit is requested. The widget pointer is copied because pop_back frees the record
// that holds it.
GtkShell::~GtkShell() {
  while (!windows_.empty()) {
    WindowRecord* record = windows_.back().get();
    g_signal_handlers_disconnect_by_data(record->window, record);
    g_signal_handlers_disconnect_by_data(record->view, record);
    GtkWidget* window = record->window;
    windows_.pop_back();
    gtk_widget_destroy(window);
  }
}

// The pointer is borrowed from windows_ and becomes invalid once the record is erased, for example
// by closing the window.
GtkShell::WindowRecord* GtkShell::find(std::string_view label) const {
  for (const auto& record : windows_)
    if (record->label == label) return record.get();
  return nullptr;
}

GtkShell::WindowRecord* GtkShell::find_by_view(WebKitWebView* view) const {
  if (view == nullptr) return nullptr;
  for (const auto& record : windows_)
    if (record->view == view) return record.get();
  return nullptr;
}

void GtkShell::document_gone(const WindowRecord& record) {
  if (hooks_.on_document_gone) hooks_.on_document_gone(record.label);
}

void GtkShell::forget(WindowRecord* record) {
  // GTK still unmaps (and may report focus changes) after "destroy".
  g_signal_handlers_disconnect_by_data(record->window, record);
  g_signal_handlers_disconnect_by_data(record->view, record);
  auto it = std::find_if(windows_.begin(), windows_.end(),
                         [&](const auto& r) { return r.get() == record; });
  // Copied because the erase below frees the record, while the hook still needs its label. The
  // hook runs after the erase, so it already sees the window as gone.
  const std::string label = record->label;
  if (it != windows_.end()) windows_.erase(it);
  if (hooks_.on_document_gone) hooks_.on_document_gone(label);
  // Comes last, after the hook, so the hook has run for the final window before the exit is
  // requested.
  if (windows_.empty() && on_last_closed_) on_last_closed_();
}

bool GtkShell::exists(std::string_view label) const { return find(label) != nullptr; }

std::vector<std::string> GtkShell::labels() const {
  std::vector<std::string> out;
  for (const auto& record : windows_) out.push_back(record->label);
  return out;
}

// The plain form of create_window: all settings outside spec.base keep the defaults of
// WebWindowSpec.
Result<void> GtkShell::create(std::string_view label, const WindowOptions& options) {
  WebWindowSpec spec;
  spec.base = options;
  return create_window(label, spec);
}

// The label, its uniqueness, the URL and the color are all checked before any GTK object is made,
// so a refused call leaves nothing to undo. On success the window is in windows_ and its page has
// begun to load.
Result<void> GtkShell::create_window(std::string_view label, const WebWindowSpec& spec) {
  if (!is_valid_event_name(label)) {
    return Error::format("invalid window label `{}`", quoted_value_excerpt(label));
  }
  if (find(label) != nullptr) {
    return Error::format("window label `{}` already exists", quoted_value_excerpt(label));
  }
  std::string url = TRY(resolve_window_url(spec.base.url));
  GdkRGBA background{};
  if (spec.background && !parse_hex_color(*spec.background, &background))
    return Error("invalid color");

  auto record = std::make_unique<WindowRecord>();
  record->shell = this;
  record->label = std::string(label);
  record->token = new_view_token();
  record->always_on_top = spec.base.always_on_top;
  // This one label is special: on_context_menu shows no menu for it.
  record->is_panel = label == "tray-panel";

  auto content = GObjectRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  std::string source = shell_init_source(label, record->token, options_.app_version);
  // The script carries the view's token, so it is limited to app pages and, by the flag below, to
  // the top frame. It runs at document start, before the page's own scripts, which can therefore
  // rely on it.
  const gchar* allow[] = {"ravo://localhost/*", nullptr};
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content.get(), script);
  webkit_user_script_unref(script);
  if (options_.bench_first_paint) {
    // The inner callback runs one frame after the outer one, when the first frame has been through
    // rendering, so the request marks the first paint and not just the first script.
    WebKitUserScript* marker =
        webkit_user_script_new("requestAnimationFrame(() => requestAnimationFrame(() => "
                               "fetch('/__bench/first-paint', {method: 'POST'})));",
                               WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(content.get(), marker);
    webkit_user_script_unref(marker);
  }

  auto settings = GObjectRef<WebKitSettings>::adopt(webkit_settings_new());
  webkit_settings_set_enable_media_stream(settings.get(), TRUE);
  webkit_settings_set_enable_webaudio(settings.get(), TRUE);
  // App windows only ever show app pages; with the autoplay policy below,
  // a call's clips and speaker start without a fresh gesture.
  webkit_settings_set_media_playback_requires_user_gesture(settings.get(), FALSE);
  webkit_settings_set_enable_developer_extras(settings.get(), options_.developer_extras);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings.get(), FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
  if (options_.mock_capture_devices)
    g_object_set(settings.get(), "enable-mock-capture-devices", TRUE, nullptr);

  // The page's own sounds (the chime of a new message) play without a user
  // gesture: a notification arrives while the user is elsewhere.
  auto policies = GObjectRef<WebKitWebsitePolicies>::adopt(
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));

  // The context, content manager and policies can be set only while the view is constructed, so
  // they are passed here together. The view starts with a floating reference, which the window
  // takes over in gtk_container_add.
  record->view = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(), "user-content-manager", content.get(),
      "settings", settings.get(), "website-policies", policies.get(), nullptr));

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  record->window = window;
  GtkWindow* w = GTK_WINDOW(window);
  gtk_window_set_title(w, spec.base.title.c_str());
  // Sizes arrive as fractions and are rounded to the nearest pixel: 800.5 becomes 801.
  gtk_window_set_default_size(w, static_cast<int>(std::lround(spec.base.size.width)),
                              static_cast<int>(std::lround(spec.base.size.height)));
  if (spec.base.min_size) {
    GdkGeometry hints{};
    hints.min_width = static_cast<int>(std::lround(spec.base.min_size->width));
    hints.min_height = static_cast<int>(std::lround(spec.base.min_size->height));
    gtk_window_set_geometry_hints(w, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_resizable(w, spec.base.resizable);
  gtk_window_set_decorated(w, spec.base.decorations);
  gtk_window_set_keep_above(w, spec.base.always_on_top);
  gtk_window_set_focus_on_map(w, spec.focus);
  if (spec.center) gtk_window_set_position(w, GTK_WIN_POS_CENTER);
  if (spec.position)
    gtk_window_move(w, static_cast<int>(spec.position->x), static_cast<int>(spec.position->y));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(record->view));
  if (spec.background) apply_background(*record, background);

  // The handlers keep this raw pointer. It stays valid when the unique_ptr moves into windows_,
  // because the record itself does not move on the heap.
  WindowRecord* r = record.get();
  g_signal_connect(window, "destroy", G_CALLBACK(ShellCallbacks::on_window_destroy), r);
  g_signal_connect(window, "focus-in-event", G_CALLBACK(ShellCallbacks::on_focus_in), r);
  g_signal_connect(window, "focus-out-event", G_CALLBACK(ShellCallbacks::on_focus_out), r);
  g_signal_connect(window, "configure-event", G_CALLBACK(ShellCallbacks::on_configure), r);
  g_signal_connect(window, "window-state-event", G_CALLBACK(ShellCallbacks::on_window_state), r);
  g_signal_connect(r->view, "load-changed", G_CALLBACK(ShellCallbacks::on_load_changed), r);
  g_signal_connect(r->view, "decide-policy", G_CALLBACK(ShellCallbacks::on_decide_policy), r);
  g_signal_connect(r->view, "create", G_CALLBACK(ShellCallbacks::on_create), r);
  g_signal_connect(r->view, "permission-request", G_CALLBACK(ShellCallbacks::on_permission_request),
                   r);
  g_signal_connect(r->view, "context-menu", G_CALLBACK(ShellCallbacks::on_context_menu), r);
  g_signal_connect(r->view, "show-notification", G_CALLBACK(ShellCallbacks::on_show_notification),
                   r);
  // The record is registered before the window is realized and the page loads, so signals and
  // lookups caused by those steps find it.
  windows_.push_back(std::move(record));

  gtk_widget_show(GTK_WIDGET(r->view));
  // A hidden window is still realized, so that its monitor and frame can be
  // read before it is first shown.
  gtk_widget_realize(window);
  webkit_web_view_load_uri(r->view, url.c_str());
  if (spec.base.visible) gtk_widget_show(window);
  return ok();
}

// Declares the record variable in the caller's scope and returns from the caller when the label is
// unknown. It expands to two statements, so it must stand in a block of its own, not as the body
// of an unbraced if.
#define RAVO_FIND_OR_FAIL(record, label) \
  WindowRecord* record = find(label);    \
  if (record == nullptr) return Error("window not found")

Result<void> GtkShell::show(std::string_view label) {
  RAVO_FIND_OR_FAIL(r, label);
  gtk_widget_show(r->window);
  return ok();
}

Result<void> GtkShell::hide(std::string_view label) {
  RAVO_FIND_OR_FAIL(r, label);
  gtk_widget_hide(r->window);
  return ok();
}

Result<void> GtkShell::focus(std::string_view label) {
  RAVO_FIND_OR_FAIL(r, label);
  GdkWindow* gdk = gtk_widget_get_window(r->window);
  guint32 time = GDK_CURRENT_TIME;
  // Window managers on X11 may refuse focus to a request with an old or missing time, so the
  // server is asked for the current one. The call works on X11 windows alone; elsewhere
  // GDK_CURRENT_TIME stays.
  if (gdk != nullptr && GDK_IS_X11_WINDOW(gdk)) time = gdk_x11_get_server_time(gdk);
  gtk_window_present_with_time(GTK_WINDOW(r->window), time);
  return ok();
}

Result<void> GtkShell::set_startup_id(std::string_view label, std::string_view startup_id) {
  RAVO_FIND_OR_FAIL(r, label);
  // On X11 GTK puts it into _NET_STARTUP_ID and takes the user time from
  // its "_TIME" part; on Wayland it is the xdg-activation token.
  gtk_window_set_startup_id(GTK_WINDOW(r->window), std::string(startup_id).c_str());
  return ok();
}

Result<void> GtkShell::unminimize(std::string_view label) {
  RAVO_FIND_OR_FAIL(r, label);
  gtk_window_deiconify(GTK_WINDOW(r->window));
  return ok();
}

// The window is destroyed before this returns, so the document hook and, for the last window, the
// exit request have already run by then. The record is freed too and must not be used after the
// call.
Result<void> GtkShell::close(std::string_view label) {
  RAVO_FIND_OR_FAIL(r, label);
  gtk_widget_destroy(r->window);  // the destroy handler forgets the record
  return ok();
}

Result<bool> GtkShell::is_visible(std::string_view label) {
  RAVO_FIND_OR_FAIL(r, label);
  // Reads GTK's own flag, which show and hide change. A minimized or covered window still counts
  // as visible.
  return static_cast<bool>(gtk_widget_get_visible(r->window));
}

Result<void> GtkShell::set_logical_size(std::string_view label, LogicalSize size) {
  RAVO_FIND_OR_FAIL(r, label);
  gtk_window_resize(GTK_WINDOW(r->window), static_cast<int>(std::lround(size.width)),
                    static_cast<int>(std::lround(size.height)));
  return ok();
}

// A visible window is measured with the window manager's frame, a hidden one by its GTK size
// alone, as it has no frame on screen yet. Both are logical: 800 x 600 at scale 2 gives 1600 x
// 1200.
Result<PhysicalSize> GtkShell::outer_physical_size(std::string_view label) {
  RAVO_FIND_OR_FAIL(r, label);
  int scale = gtk_widget_get_scale_factor(r->window);
  GdkWindow* gdk = gtk_widget_get_window(r->window);
  int width = 0, height = 0;
  if (gdk != nullptr && gtk_widget_get_visible(r->window)) {
    GdkRectangle frame;
    gdk_window_get_frame_extents(gdk, &frame);
    width = frame.width;
    height = frame.height;
  } else {
    gtk_window_get_size(GTK_WINDOW(r->window), &width, &height);
  }
  return PhysicalSize{static_cast<uint32_t>(std::max(0, width * scale)),
                      static_cast<uint32_t>(std::max(0, height * scale))};
}

Result<void> GtkShell::set_physical_position(std::string_view label, PhysicalPosition position) {
  RAVO_FIND_OR_FAIL(r, label);
  // The lower bound of 1 keeps the division below valid. Integer division drops the remainder, so
  // x = 301 at scale 2 moves the window to 150.
  int scale = std::max(1, gtk_widget_get_scale_factor(r->window));
  // GDK 3 positions are logical.
  gtk_window_move(GTK_WINDOW(r->window), position.x / scale, position.y / scale);
  return ok();
}

// An unknown label is an error, while a window with no known monitor is a success holding an empty
// optional; callers have to tell the two apart.
Result<std::optional<Monitor>> GtkShell::monitor_of(std::string_view label) {
  RAVO_FIND_OR_FAIL(r, label);
  // A window has no GdkWindow until it is realized, and the monitor is looked up through that.
  // Realizing one that is already realized does nothing.
  gtk_widget_realize(r->window);
  GdkWindow* gdk = gtk_widget_get_window(r->window);
  GdkDisplay* display = gtk_widget_get_display(r->window);
  GdkMonitor* monitor = gdk ? gdk_display_get_monitor_at_window(display, gdk) : nullptr;
  if (monitor == nullptr) return std::optional<Monitor>();
  GdkRectangle geometry;
  gdk_monitor_get_geometry(monitor, &geometry);
  int scale = gdk_monitor_get_scale_factor(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  Monitor out;
  out.name = model ? model : "";
  // Turns GDK's logical geometry into physical pixels with the monitor's own scale: x = 1920 at
  // scale 2 becomes 3840, and a width of 1920 becomes 3840.
  out.position = PhysicalPosition{geometry.x * scale, geometry.y * scale};
  out.size = PhysicalSize{static_cast<uint32_t>(geometry.width * scale),
                          static_cast<uint32_t>(geometry.height * scale)};
  out.scale_factor = scale;
  return std::optional<Monitor>(out);
}

// Keeps one handler per window: a later call replaces the earlier one, and an empty function
// clears it. on_focus_out runs it after sending the focus event.
Result<void> GtkShell::on_focus_lost(std::string_view label, std::function<void()> on_lost) {
  RAVO_FIND_OR_FAIL(r, label);
  r->on_focus_lost = std::move(on_lost);
  return ok();
}

Result<void> GtkShell::deliver_event(std::string_view label, std::string_view name,
                                     std::string_view payload_json) {
  RAVO_FIND_OR_FAIL(r, label);
  // A page that has not registered for the event is no failure, so the caller gets ok and cannot
  // tell from it that nothing was sent.
  if (r->listened.find(name) == r->listened.end()) return ok();
  deliver_to_record(*r, name, payload_json);
  return ok();
}

// Does not look at listened; both callers have done so. It returns before the script has run, and
// a failure in the page is dropped in the callback.
void GtkShell::deliver_to_record(WindowRecord& record, std::string_view name,
                                 std::string_view payload_json) {
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
  // GVariant needs null-terminated text, which a string_view does not promise, hence the copies.
  // The payload travels as JSON text in a string, not as a script value.
  std::string n(name), p(payload_json);
  g_variant_builder_add(&args, "{sv}", "n", g_variant_new_string(n.c_str()));
  g_variant_builder_add(&args, "{sv}", "p", g_variant_new_string(p.c_str()));
  webkit_web_view_call_async_javascript_function(
      record.view, kDeliverScript, -1, g_variant_builder_end(&args), nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer) {
        GError* error = nullptr;
        // Only a failure is of interest: the value is dropped at once.
        GObjectRef<JSCValue>::adopt(webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(view), result, &error));
        if (error) g_error_free(error);
      },
      nullptr);
}

void GtkShell::emit_own_event(WindowRecord& record, const char* name,
                              const nlohmann::ordered_json& data) {
  // Checked before the data is serialized, so the frequent move and resize events cost little when
  // no page listens.
  if (record.listened.find(std::string_view(name)) == record.listened.end()) return;
  deliver_to_record(record, name, json::dump_compact(data));
}

// Null for an unknown label. The view is borrowed: it belongs to its window and goes when that is
// destroyed.
WebKitWebView* GtkShell::web_view(std::string_view label) const {
  WindowRecord* r = find(label);
  return r ? r->view : nullptr;
}

GtkWindow* GtkShell::gtk_window(std::string_view label) const {
  WindowRecord* r = find(label);
  return r ? GTK_WINDOW(r->window) : nullptr;
}

}  // namespace ravo::platform::gtk
