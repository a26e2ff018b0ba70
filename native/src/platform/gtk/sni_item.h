// Our StatusNotifierItem: the tray icon as the desktop's status area hosts
// (Plasma, XFCE's plugin, GNOME's AppIndicator extension) see it, exported
// on the session bus and registered with org.kde.StatusNotifierWatcher.
// Main thread only: method calls arrive on the main context.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/api/rgba_image.h"
#include "platform/gtk/gobject_ref.h"

namespace ravo::platform::gtk {

// ARGB32 in network byte order (A, R, G, B a pixel), as IconPixmap carries it.
std::vector<std::uint8_t> argb_pixmap(const RgbaImage& image);

class SniItem {
 public:
  struct Handlers {
    // A left click at (x, y) in screen pixels; (0, 0) when the host gave none.
    std::function<void(int x, int y)> on_activate;
    // Registration failed or timed out: the caller falls back.
    std::function<void()> on_failed;
    // A token the host sends before Activate, for taking the focus.
    std::function<void(const std::string&)> on_activation_token;
  };

  SniItem(GDBusConnection* bus, RgbaImage image, std::string tooltip, Handlers handlers);
  ~SniItem();
  SniItem(const SniItem&) = delete;
  SniItem& operator=(const SniItem&) = delete;

  // Owns the item's bus name, exports it and registers it with the watcher.
  void start();
  void set_tooltip(const std::string& tooltip);
  void set_label(const std::string& label);

  const std::string& bus_name() const { return bus_name_; }

 private:
  static void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                        const gchar* method, GVariant* params, GDBusMethodInvocation* invocation,
                        gpointer self);
  static GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                   const gchar* name, GError**, gpointer self);
  static void on_registered(GObject* source, GAsyncResult* result, gpointer self);
  GVariant* property(const std::string& name) const;
  void emit(const char* signal, GVariant* params);

  GObjectRef<GDBusConnection> bus_;
  RgbaImage image_;
  std::string tooltip_;
  std::string label_;
  Handlers handlers_;
  std::string bus_name_;
  guint owner_id_ = 0;
  guint registration_id_ = 0;
  GObjectRef<GCancellable> cancellable_;
};

}  // namespace ravo::platform::gtk
