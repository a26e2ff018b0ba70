// The window record and the small helpers shared by the shell's files.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <set>
#include <string>

#include "platform/gtk/gobject_ref.h"
#include "platform/gtk/gtk_shell.h"

namespace ravo::platform::gtk {

struct GtkShell::WindowRecord {
  GtkShell* shell = nullptr;
  std::string label;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  GObjectRef<GtkCssProvider> css;
  std::string token;
  // Names this page has listeners for; cleared on every new document.
  std::set<std::string, std::less<>> listened;
  bool always_on_top = false;
  bool minimized = false;
  bool maximized = false;
  bool focused = false;
  bool is_panel = false;
  std::function<void()> on_focus_lost;
};

// "#rrggbb" or "#rrggbbaa".
bool parse_hex_color(std::string_view text, GdkRGBA* out);

// Applies `color` to the view and, through window CSS, to the window behind it.
void apply_background(GtkShell::WindowRecord& record, const GdkRGBA& color);

}  // namespace ravo::platform::gtk
