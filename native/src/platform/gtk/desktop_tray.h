// DesktopTray: the tray icon on whichever status area the desktop has.
//
// create() stores the icon at once, so it exists and takes updates before a
// backend is chosen; the choice is made asynchronously (never delaying the
// first paint): a StatusNotifierItem with a dbusmenu menu while an
// org.kde.StatusNotifierWatcher is on the session bus, else a GtkStatusIcon
// for XEmbed trays. A watcher that appears or vanishes later switches
// between them. Main thread only.
#pragma once

#include <gio/gio.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/api/tray.h"
#include "platform/gtk/gobject_ref.h"

namespace ravo::platform::gtk {

class DbusmenuMenu;
class SniItem;
class StatusIconTray;

class DesktopTray final : public Tray {
 public:
  DesktopTray();
  ~DesktopTray() override;
  DesktopTray(const DesktopTray&) = delete;
  DesktopTray& operator=(const DesktopTray&) = delete;

  Result<void> create(TrayIconOptions options) override;
  bool exists(std::string_view id) const override;
  Result<void> set_menu(std::string_view id, const TrayMenu& menu) override;
  Result<void> set_tooltip(std::string_view id, std::string_view tooltip) override;
  Result<void> set_title(std::string_view id, std::string_view title) override;

  // Tests: which backend shows the icon now.
  enum class Backend { kNone, kStatusNotifierItem, kStatusIcon };
  Backend backend() const;
  StatusIconTray* status_icon_for_testing() const { return status_icon_.get(); }

 private:
  static void on_bus(GObject* source, GAsyncResult* result, gpointer self);
  static void on_watcher_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer self);
  static void on_watcher_vanished(GDBusConnection*, const gchar*, gpointer self);
  void use_status_icon();
  void use_status_notifier_item();
  void activate(int x, int y);

  std::optional<TrayIconOptions> icon_;
  std::string title_;
  // From ProvideXdgActivationToken, for the Activate that follows.
  std::string activation_token_;
  GObjectRef<GCancellable> cancellable_;
  GObjectRef<GDBusConnection> bus_;
  guint watch_id_ = 0;
  guint host_signal_ = 0;
  std::unique_ptr<DbusmenuMenu> menu_;
  std::unique_ptr<SniItem> sni_;
  std::unique_ptr<StatusIconTray> status_icon_;
};

}  // namespace ravo::platform::gtk
