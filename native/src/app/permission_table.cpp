/*
 * Decides from fixed tables whether a window may call a framework command, and whether a URL is
 * within the http scope. A grant needs two independent matches, the command's key in one table and
 * the window's label against a pattern in another, so a granted key is granted to every window
 * whose label fits. The URL check stands apart: it knows neither key nor label, and the caller has
 * to combine the two. The tables are compile-time constants and the functions keep no state.
 */
#include "app/permission_table.h"

#include <glib.h>

#include <algorithm>
#include <array>

#include "common/text.h"

namespace ravo {

namespace {

// Being listed here grants nothing. The list only tells a known module from an unknown one, so
// each module named in kGrantedKeys must appear here too.
constexpr std::array<std::string_view, 16> kModules{
    "app",  "clipboard-manager", "dialog",  "event", "http",    "image",
    "menu", "notification",      "opener",  "path",  "process", "resources",
    "tray", "updater",           "webview", "window"};

// Keys are compared whole, as "module|command". The size must follow the entries: one too many
// doesn't compile, but one too few leaves an empty key at the end, which the search would then
// find like any other.
constexpr std::array<std::string_view, 140> kGrantedKeys{
    // app
    "app|bundle_type", "app|framework_version", "app|identifier", "app|name",
    "app|register_listener", "app|remove_listener", "app|supports_multiple_windows", "app|version",
    // clipboard-manager
    "clipboard-manager|write_image",
    // dialog
    "dialog|open", "dialog|save",
    // event
    "event|emit", "event|emit_to", "event|listen", "event|unlisten",
    // http
    "http|fetch", "http|fetch_cancel", "http|fetch_cancel_body", "http|fetch_read_body",
    "http|fetch_send",
    // image
    "image|from_bytes", "image|from_path", "image|new", "image|rgba", "image|size",
    // menu
    "menu|append", "menu|create_default", "menu|get", "menu|insert", "menu|is_checked",
    "menu|is_enabled", "menu|items", "menu|new", "menu|popup", "menu|prepend", "menu|remove",
    "menu|remove_at", "menu|set_accelerator", "menu|set_as_app_menu",
    "menu|set_as_help_menu_for_nsapp", "menu|set_as_window_menu",
    "menu|set_as_windows_menu_for_nsapp", "menu|set_checked", "menu|set_enabled", "menu|set_icon",
    "menu|set_text", "menu|text",
    // notification
    "notification|batch", "notification|cancel", "notification|check_permissions",
    "notification|create_channel", "notification|delete_channel", "notification|get_active",
    "notification|get_pending", "notification|is_permission_granted", "notification|list_channels",
    "notification|notify", "notification|permission_state", "notification|register_action_types",
    "notification|register_listener", "notification|remove_active",
    "notification|request_permission", "notification|show",
    // opener
    "opener|open_url", "opener|reveal_item_in_dir",
    // path
    "path|basename", "path|dirname", "path|extname", "path|is_absolute", "path|join",
    "path|normalize", "path|resolve", "path|resolve_directory",
    // process
    "process|restart",
    // resources
    "resources|close",
    // tray
    "tray|get_by_id", "tray|new", "tray|remove_by_id", "tray|set_icon", "tray|set_icon_as_template",
    "tray|set_icon_with_as_template", "tray|set_menu", "tray|set_show_menu_on_left_click",
    "tray|set_temp_dir_path", "tray|set_title", "tray|set_tooltip", "tray|set_visible",
    // updater
    "updater|check", "updater|download", "updater|download_and_install", "updater|install",
    // webview
    "webview|create_webview_window", "webview|get_all_webviews", "webview|internal_toggle_devtools",
    "webview|set_webview_zoom", "webview|webview_position", "webview|webview_size",
    // window
    "window|activity_name", "window|available_monitors", "window|close", "window|current_monitor",
    "window|cursor_position", "window|get_all_windows", "window|hide", "window|inner_position",
    "window|inner_size", "window|internal_toggle_maximize", "window|is_always_on_top",
    "window|is_closable", "window|is_decorated", "window|is_enabled", "window|is_focused",
    "window|is_fullscreen", "window|is_maximizable", "window|is_maximized", "window|is_minimizable",
    "window|is_minimized", "window|is_resizable", "window|is_visible", "window|minimize",
    "window|monitor_from_point", "window|outer_position", "window|outer_size",
    "window|primary_monitor", "window|scale_factor", "window|scene_identifier",
    "window|set_always_on_top", "window|set_background_color", "window|set_decorations",
    "window|set_focus", "window|set_position", "window|set_size", "window|set_theme",
    "window|set_title", "window|show", "window|start_dragging", "window|theme", "window|title",
    "window|toggle_maximize", "window|unminimize"};

// Entries without a star admit exactly one label. "settings" therefore doesn't cover
// "daemon-settings-1", which needs its own pattern.
constexpr std::array<std::string_view, 8> kWindowPatterns{
    "chat-*", "daemon-settings-*", "image-viewer", "main", "settings",
    "task-*", "tray-panel",        "workspace-*"};

}  // namespace

bool is_framework_module(std::string_view module) {
  return std::find(kModules.begin(), kModules.end(), module) != kModules.end();
}

// The span points into static storage, so callers may keep it for as long as the program runs.
std::span<const std::string_view> granted_framework_keys() { return kGrantedKeys; }
std::span<const std::string_view> granted_window_patterns() { return kWindowPatterns; }

// `star` is the position of the last star seen, and `resume` the label position from which the
// text after it was last tried. Example: "a*b*c" against "aXXbYY" passes "b" at 3, then tries "c"
// at 4 and 5, runs out of label and fails with "c" left over.
bool label_glob_matches(std::string_view pattern, std::string_view label) {
  // Iterative wildcard match with one backtrack point: linear enough for
  // labels, and no recursion on hostile input.
  std::size_t p = 0, l = 0, star = std::string_view::npos, resume = 0;
  while (l < label.size()) {
    // Tested before the literal comparison, so that a star in the pattern stays a wildcard even
    // where the label has a star too. It starts out matching nothing.
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = l;
    } else if (p < pattern.size() && pattern[p] == label[l]) {
      ++p;
      ++l;
    } else if (star != std::string_view::npos) {
      // After a mismatch the last star takes in one more character and the pattern restarts behind
      // it. Earlier stars needn't be retried: the text between was matched as early as possible,
      // which leaves the most label for the rest.
      p = star + 1;
      l = ++resume;
    } else {
      // No star has been passed, so nothing can stretch: "main" against "main2" ends here at the
      // "2".
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // What remains of the pattern has to be stars only. "chat-*" against "chat-" uses up the label
  // at 5, skips the star and ends at 6, the pattern's size.
  return p == pattern.size();
}

Result<void> check_framework_grant(std::string_view key, std::string_view label) {
  bool granted = std::find(kGrantedKeys.begin(), kGrantedKeys.end(), key) != kGrantedKeys.end();
  bool window_matches =
      std::any_of(kWindowPatterns.begin(), kWindowPatterns.end(),
                  [&](std::string_view p) { return label_glob_matches(p, label); });
  // Both failures give the same text, which names the command and not the label, so the answer
  // doesn't tell whether the key or the window was refused.
  if (!granted || !window_matches) {
    return Error::format("Command {} not allowed by ACL", quoted_value_excerpt(key));
  }
  return ok();
}

Result<void> check_http_scope(std::string_view url) {
  // GLib reads up to a terminating zero, which a string_view need not have, hence the copy.
  std::string text(url);
  // Null for text that doesn't parse as an absolute URI; `allowed` then keeps its initial false.
  GUri* parsed = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
  bool allowed = false;
  if (parsed != nullptr) {
    const char* scheme = g_uri_get_scheme(parsed);  // lower-cased by GLib
    const char* host = g_uri_get_host(parsed);
    allowed = scheme != nullptr && (g_str_equal(scheme, "http") || g_str_equal(scheme, "https")) &&
              host != nullptr && *host != '\0';
    // Scheme and host belong to the parsed URI, so it may be released only once `allowed` is
    // settled.
    g_uri_unref(parsed);
  }
  if (!allowed) {
    return Error::format("url not allowed on the configured scope: {}", quoted_value_excerpt(url));
  }
  return ok();
}

}  // namespace ravo
