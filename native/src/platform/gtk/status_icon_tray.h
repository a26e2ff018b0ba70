// The fallback tray icon for XEmbed system trays (no StatusNotifierWatcher
// on the bus): a GtkStatusIcon with a GtkMenu on the desktop's menu gesture.
// Main thread only.
#pragma once

#include <functional>
#include <string>

#include "platform/api/tray.h"
#include "platform/gtk/gobject_ref.h"

typedef struct _GtkStatusIcon GtkStatusIcon;
typedef struct _GtkWidget GtkWidget;

namespace ravo::platform::gtk {

class StatusIconTray {
 public:
  StatusIconTray(const RgbaImage& image, const std::string& tooltip,
                 std::function<void(const TrayIconEvent&)> on_icon_event,
                 std::function<void(const std::string&)> on_menu_event);
  ~StatusIconTray();
  StatusIconTray(const StatusIconTray&) = delete;
  StatusIconTray& operator=(const StatusIconTray&) = delete;

  void set_menu(const TrayMenu& menu);
  void set_tooltip(const std::string& tooltip);
  void set_visible(bool visible);
  bool is_visible() const;

  // Tests: the menu as built and the icon.
  GtkWidget* menu_widget() const { return menu_; }
  GtkStatusIcon* status_icon() const { return icon_.get(); }

 private:
  static int on_button(GtkStatusIcon* icon, void* event, void* self);
  static void on_popup_menu(GtkStatusIcon* icon, unsigned button, unsigned time, void* self);
  static void on_menu_item(GtkWidget* item, void* self);

  GObjectRef<GtkStatusIcon> icon_;
  GtkWidget* menu_ = nullptr;
  std::function<void(const TrayIconEvent&)> on_icon_event_;
  std::function<void(const std::string&)> on_menu_event_;
};

}  // namespace ravo::platform::gtk
