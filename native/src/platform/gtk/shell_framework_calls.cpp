// The framework's event, webview and window modules.
#include <gdk/gdkx.h>

#include <cmath>

#include "common/json/dom.h"
#include "common/text.h"
#include "platform/api/opener.h"
#include "platform/gtk/app_url.h"
#include "platform/gtk/event_names.h"
#include "platform/gtk/framework_args.h"
#include "platform/gtk/gtk_main_loop.h"
#include "platform/gtk/gtk_shell.h"
#include "platform/gtk/gtk_shell_internal.h"

namespace ravo::platform::gtk {

namespace {

// Names the call as module and command joined by a bar: `window` and `foo` give "window|foo is not
// supported on this platform".
Error unsupported(std::string_view module, std::string_view command) {
  return Error::format("{}|{} is not supported on this platform", module, command);
}

// GDK 3 reports monitor rectangles in application pixels, so each one is multiplied by the scale
// factor to give device pixels: 1920x1080 at scale 2 becomes 3840x2160. `monitor` must not be
// null; callers that may get none test for it first. A monitor without a model gets a null name.
Json monitor_json(GdkMonitor* monitor) {
  GdkRectangle geometry, work;
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work);
  int scale = gdk_monitor_get_scale_factor(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  Json out;
  out["name"] = model ? Json(model) : Json(nullptr);
  out["position"] = {{"x", geometry.x * scale}, {"y", geometry.y * scale}};
  out["size"] = {{"width", geometry.width * scale}, {"height", geometry.height * scale}};
  out["workArea"] = {{"position", {{"x", work.x * scale}, {"y", work.y * scale}}},
                     {"size", {{"width", work.width * scale}, {"height", work.height * scale}}}};
  out["scaleFactor"] = scale;
  return out;
}

// "#rrggbb[aa]" or [r, g, b, a] with components 0..255.
bool parse_color_arg(const Json& value, GdkRGBA* out) {
  if (value.is_string()) return parse_hex_color(value.get_ref<const std::string&>(), out);
  if (!value.is_array() || value.size() < 3 || value.size() > 4) return false;
  // Alpha starts at 255, so a list of three components is opaque: [255, 0, 51] becomes 1, 0, 0.2,
  // 1. For a list, `out` is written only after every component has passed.
  double parts[4] = {0, 0, 0, 255};
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (!value[i].is_number()) return false;
    parts[i] = value[i].get<double>();
    if (parts[i] < 0 || parts[i] > 255) return false;
  }
  *out = GdkRGBA{parts[0] / 255, parts[1] / 255, parts[2] / 255, parts[3] / 255};
  return true;
}

}  // namespace

// Routes a page's call by module name. `caller` is the label of the window the call came from,
// which the webview and window commands use when the arguments name no other.
Result<Json> GtkShell::framework_call(std::string_view module, std::string_view command,
                                      std::string_view caller, const Json& args) {
  if (module == "event") return event_call(command, caller, args);
  if (module == "webview") return webview_call(command, caller, args);
  if (module == "window") return window_call(command, caller, args);
  return unsupported(module, command);
}

Result<Json> GtkShell::event_call(std::string_view command, std::string_view caller,
                                  const Json& args) {
  // The name is read and checked before the command is looked at, so a missing or invalid name is
  // reported even for an unknown command.
  std::string name = TRY(string_arg(args, "event"));
  if (!is_valid_event_name(name)) return Error("invalid event name");
  if (command == "listen" || command == "unlisten") {
    WindowRecord* record = find(caller);
    if (record == nullptr) return Error("window not found");
    if (command == "listen") {
      record->listened.insert(name);
    } else {
      // Removes one entry through the iterator. A name that is not there is no error, so unlisten
      // can be repeated.
      auto it = record->listened.find(name);
      if (it != record->listened.end()) record->listened.erase(it);
    }
    return Json(nullptr);
  }
  if (command != "emit" && command != "emit_to") return unsupported("event", command);
  Json payload = args.is_object() && args.contains("payload") ? args["payload"] : Json(nullptr);
  // Serialized once, before posting, so the callback does not depend on `args` outliving this call
  // and every window gets the same text.
  std::string payload_json = json::dump_compact(payload);
  std::optional<std::string> target;
  if (command == "emit_to") target = TRY(string_arg(args, "target"));
  // Through the loop, so that page events keep their place among native ones.
  loop_.post([this, name = std::move(name), payload_json = std::move(payload_json),
              target = std::move(target)] {
    // By the time this runs the caller has normally been answered, so a failed delivery has nobody
    // to report to and its result is dropped.
    if (target) {
      (void)deliver_event(*target, name, payload_json);
      return;
    }
    // The labels are taken when the callback runs, not when the page called, so a window created
    // in between is included and one removed in between is not.
    for (const std::string& label : labels()) (void)deliver_event(label, name, payload_json);
  });
  return Json(nullptr);
}

Result<Json> GtkShell::webview_call(std::string_view command, std::string_view caller,
                                    const Json& args) {
  if (command == "create_webview_window") {
    // The options may be nested under `options` or given directly as the arguments.
    const Json& o = args.is_object() && args.contains("options") ? args["options"] : args;
    WebWindowSpec spec;
    std::string label = TRY(string_arg(o, "label"));
    spec.base.url = optional_string_arg(o, "url").value_or("index.html");
    spec.base.title = optional_string_arg(o, "title").value_or("");
    spec.base.size = LogicalSize{optional_number_arg(o, "width").value_or(800),
                                 optional_number_arg(o, "height").value_or(600)};
    auto min_w = optional_number_arg(o, "minWidth");
    auto min_h = optional_number_arg(o, "minHeight");
    // One bound is enough to set a minimum, and the missing one becomes 0: minWidth 400 alone
    // gives 400 by 0.
    if (min_w || min_h) spec.base.min_size = LogicalSize{min_w.value_or(0), min_h.value_or(0)};
    spec.base.resizable = optional_bool_arg(o, "resizable").value_or(true);
    spec.base.decorations = optional_bool_arg(o, "decorations").value_or(true);
    spec.base.always_on_top = optional_bool_arg(o, "alwaysOnTop").value_or(false);
    spec.base.visible = optional_bool_arg(o, "visible").value_or(true);
    spec.center = optional_bool_arg(o, "center").value_or(false);
    spec.focus = optional_bool_arg(o, "focus").value_or(true);
    auto x = optional_number_arg(o, "x");
    auto y = optional_number_arg(o, "y");
    // A position needs both coordinates; x or y alone is ignored.
    if (x && y) spec.position = LogicalPosition{*x, *y};
    spec.background = optional_string_arg(o, "backgroundColor");
    // Labels obey the same rule as event names. This and the duplicate check come before the URL
    // is resolved, so a bad label never causes a page to be opened outside.
    if (!is_valid_event_name(label)) {
      return Error::format("invalid window label `{}`", quoted_value_excerpt(label));
    }
    if (exists(label)) {
      return Error::format("window label `{}` already exists", quoted_value_excerpt(label));
    }
    // Only whether the URL resolves matters here; create_window gets the URL as given in the spec.
    // When it does not resolve, the caller receives the error even if the page was opened outside
    // instead, since no window exists under the label.
    auto resolved = resolve_window_url(spec.base.url);
    if (!resolved.ok()) {
      // A web page asked for a window is shown where web pages belong.
      if (check_openable_url(spec.base.url).ok() && hooks_.open_outside)
        hooks_.open_outside(spec.base.url);
      return resolved.release_error();
    }
    TRY(create_window(label, spec));
    return Json(nullptr);
  }
  if (command == "get_all_webviews") {
    // Each window holds one webview, so the same label serves for both.
    Json out = Json::array();
    for (const std::string& label : labels())
      out.push_back({{"label", label}, {"windowLabel", label}});
    return out;
  }
  std::string label = optional_string_arg(args, "label").value_or(std::string(caller));
  WindowRecord* r = find(label);
  if (r == nullptr) return Error("window not found");
  if (command == "set_webview_zoom") {
    // The page sends the factor itself (1.1 for 110 %).
    double factor = TRY(number_arg(args, "value"));
    // Written as a negated comparison so that NaN fails it as well as zero and negative factors;
    // isfinite then turns away infinity.
    if (!(factor > 0) || !std::isfinite(factor)) return Error("invalid zoom value");
    webkit_web_view_set_zoom_level(r->view, factor);
    return Json(nullptr);
  }
  if (command == "webview_position") return Json{{"x", 0}, {"y", 0}};
  if (command == "webview_size") {
    // Allocated sizes are in application pixels, and the page is answered in device pixels: 800
    // wide at scale 2 is reported as 1600.
    int scale = gtk_widget_get_scale_factor(GTK_WIDGET(r->view));
    return Json{{"width", gtk_widget_get_allocated_width(GTK_WIDGET(r->view)) * scale},
                {"height", gtk_widget_get_allocated_height(GTK_WIDGET(r->view)) * scale}};
  }
  // With developer extras off, this condition fails and the command ends in the same unsupported
  // error as an unknown one.
  if (command == "internal_toggle_devtools" && options_.developer_extras) {
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(r->view);
    webkit_web_inspector_show(inspector);
    return Json(nullptr);
  }
  return unsupported("webview", command);
}

Result<Json> GtkShell::window_call(std::string_view command, std::string_view caller,
                                   const Json& args) {
  // The commands from here to the label lookup concern the whole shell or display, so they work
  // without finding a window.
  if (command == "get_all_windows") return Json(labels());
  if (command == "available_monitors" || command == "primary_monitor" ||
      command == "monitor_from_point" || command == "cursor_position") {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) return Json(nullptr);
    if (command == "available_monitors") {
      Json out = Json::array();
      for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
        out.push_back(monitor_json(gdk_display_get_monitor(display, i)));
      return out;
    }
    if (command == "primary_monitor") {
      GdkMonitor* m = gdk_display_get_primary_monitor(display);
      // Xvfb reports no primary monitor.
      if (m == nullptr && gdk_display_get_n_monitors(display) > 0)
        m = gdk_display_get_monitor(display, 0);
      return m ? monitor_json(m) : Json(nullptr);
    }
    if (command == "monitor_from_point") {
      double x = TRY(number_arg(args, "x")), y = TRY(number_arg(args, "y"));
      GdkMonitor* m =
          gdk_display_get_monitor_at_point(display, static_cast<int>(x), static_cast<int>(y));
      return m ? monitor_json(m) : Json(nullptr);
    }
    GdkSeat* seat = gdk_display_get_default_seat(display);
    // Stays at 0, 0 when the display has no default seat.
    int x = 0, y = 0;
    if (seat) gdk_device_get_position(gdk_seat_get_pointer(seat), nullptr, &x, &y);
    return Json{{"x", x}, {"y", y}};
  }

  // Everything below acts on one window, the caller's own unless a label is given. An unknown
  // label therefore fails before the command name is examined.
  std::string label = optional_string_arg(args, "label").value_or(std::string(caller));
  WindowRecord* r = find(label);
  if (r == nullptr) return Error("window not found");
  GtkWindow* w = GTK_WINDOW(r->window);
  int scale = gtk_widget_get_scale_factor(r->window);
  // Null until the widget is realized, so each use below tests it first.
  GdkWindow* gdk = gtk_widget_get_window(r->window);

  if (command == "show") {
    // Uses the shell's own method with the label, as do the next four commands, and TRY passes its
    // error on to the page.
    TRY(show(label));
    return Json(nullptr);
  }
  if (command == "hide") {
    TRY(hide(label));
    return Json(nullptr);
  }
  if (command == "close") {
    TRY(close(label));
    return Json(nullptr);
  }
  if (command == "set_focus") {
    TRY(focus(label));
    return Json(nullptr);
  }
  if (command == "unminimize") {
    TRY(unminimize(label));
    return Json(nullptr);
  }
  if (command == "minimize") {
    gtk_window_iconify(w);
    return Json(nullptr);
  }
  if (command == "toggle_maximize" || command == "internal_toggle_maximize") {
    if (gtk_window_is_maximized(w))
      gtk_window_unmaximize(w);
    else
      gtk_window_maximize(w);
    return Json(nullptr);
  }
  if (command == "is_visible") return Json(static_cast<bool>(gtk_widget_get_visible(r->window)));
  // Either source is enough: GTK's active state or the flag kept in the window's record.
  if (command == "is_focused")
    return Json(static_cast<bool>(gtk_window_is_active(w)) || r->focused);
  if (command == "is_maximized") return Json(static_cast<bool>(gtk_window_is_maximized(w)));
  if (command == "is_minimized") return Json(r->minimized);
  if (command == "is_fullscreen") {
    // A window that is not yet realized has no state to read and counts as not fullscreen.
    bool full = gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    return Json(full);
  }
  if (command == "is_decorated") return Json(static_cast<bool>(gtk_window_get_decorated(w)));
  if (command == "is_resizable") return Json(static_cast<bool>(gtk_window_get_resizable(w)));
  if (command == "is_always_on_top") return Json(r->always_on_top);
  // Fixed answers, though the window must still exist, because the lookup above comes first.
  if (command == "is_closable" || command == "is_maximizable" || command == "is_minimizable" ||
      command == "is_enabled")
    return Json(true);
  if (command == "set_always_on_top") {
    bool on = TRY(bool_arg(args, "value"));
    gtk_window_set_keep_above(w, on);
    r->always_on_top = on;  // X11 offers nothing to read back without a window manager
    return Json(nullptr);
  }
  if (command == "set_decorations") {
    // If the argument is missing or not a boolean, TRY returns before the setter is called and the
    // window keeps its decorations.
    gtk_window_set_decorated(w, TRY(bool_arg(args, "value")));
    return Json(nullptr);
  }
  if (command == "set_title") {
    std::string title = TRY(string_arg(args, "value"));
    gtk_window_set_title(w, title.c_str());
    return Json(nullptr);
  }
  if (command == "title") {
    const char* title = gtk_window_get_title(w);
    return Json(title ? title : "");
  }
  if (command == "set_size") {
    double width = TRY(number_arg(args, "width")), height = TRY(number_arg(args, "height"));
    TRY(set_logical_size(label, LogicalSize{width, height}));
    return Json(nullptr);
  }
  if (command == "set_position") {
    double x = TRY(number_arg(args, "x")), y = TRY(number_arg(args, "y"));
    // Fractions are cut toward zero, so -10.7 moves to -10, where rounding down would give -11.
    gtk_window_move(w, static_cast<int>(std::trunc(x)), static_cast<int>(std::trunc(y)));
    return Json(nullptr);
  }
  if (command == "set_background_color") {
    GdkRGBA color;
    // The order matters: the key is looked up only once `args` is known to be an object, and
    // `color` is read only after the parse has succeeded.
    if (!args.is_object() || !args.contains("color") || !parse_color_arg(args["color"], &color))
      return Error("invalid color");
    apply_background(*r, color);
    return Json(nullptr);
  }
  if (command == "set_theme") {
    // GTK 3 has one preference for the whole process.
    std::optional<std::string> theme = optional_string_arg(args, "theme");
    // Anything but "dark", including no theme at all, selects light. `theme` below reads the same
    // setting, so it gives one answer for all windows, whichever of them set it.
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
                 theme && *theme == "dark", nullptr);
    return Json(nullptr);
  }
  if (command == "theme") {
    gboolean dark = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    return Json(dark ? "dark" : "light");
  }
  if (command == "scale_factor") return Json(scale);
  if (command == "inner_size") {
    int width = 0, height = 0;
    gtk_window_get_size(w, &width, &height);
    // GTK gives the size in application pixels, so 800x600 at scale 2 is answered as 1600x1200.
    return Json{{"width", width * scale}, {"height", height * scale}};
  }
  if (command == "outer_size") {
    // Already in physical pixels, so it is not multiplied by the scale as inner_size is.
    PhysicalSize size = TRY(outer_physical_size(label));
    return Json{{"width", size.width}, {"height", size.height}};
  }
  if (command == "inner_position" || command == "outer_position") {
    int x = 0, y = 0;
    if (gdk != nullptr) {
      // The outer position is the corner of the frame, including a window manager's decorations;
      // the inner one is the origin of the window's own area on the root window. Both stay 0, 0
      // before the window is realized.
      if (command == "outer_position") {
        GdkRectangle frame;
        gdk_window_get_frame_extents(gdk, &frame);
        x = frame.x;
        y = frame.y;
      } else {
        gdk_window_get_origin(gdk, &x, &y);
      }
    }
    return Json{{"x", x * scale}, {"y", y * scale}};
  }
  if (command == "current_monitor") {
    GdkDisplay* display = gtk_widget_get_display(r->window);
    // Without a GDK window no monitor can be looked up, and the answer is null rather than an
    // error.
    GdkMonitor* m = gdk ? gdk_display_get_monitor_at_window(display, gdk) : nullptr;
    return m ? monitor_json(m) : Json(nullptr);
  }
  return unsupported("window", command);
}

}  // namespace ravo::platform::gtk
