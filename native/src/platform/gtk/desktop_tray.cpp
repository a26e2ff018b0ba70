/*
 * Keeps one tray icon and moves it between two backends as the session bus changes. create()
 * stores the options and asks for the bus; on_bus then watches the watcher's name,
 * on_watcher_appeared asks whether a host is registered, and the answer leads to
 * use_status_notifier_item or use_status_icon. The backends are built from icon_ and title_, so
 * the setters write there first and then to the backends that exist. The item is destroyed and
 * rebuilt on a switch, while the status icon is only hidden.
 */
#include "platform/gtk/desktop_tray.h"

#include <gtk/gtk.h>

#include <utility>

#include "platform/gtk/dbusmenu_menu.h"
#include "platform/gtk/sni_item.h"
#include "platform/gtk/status_icon_tray.h"

namespace ravo::platform::gtk {

DesktopTray::DesktopTray() : cancellable_(GObjectRef<GCancellable>::adopt(g_cancellable_new())) {}

DesktopTray::~DesktopTray() {
  // Cancelling comes first: a pending bus or property request then ends with G_IO_ERROR_CANCELLED,
  // and both callbacks return on that before they touch this object.
  g_cancellable_cancel(cancellable_.get());
  cancellable_.reset();
  if (watch_id_ != 0) g_bus_unwatch_name(watch_id_);
  // Unsubscribing needs the connection, so bus_ is released last.
  if (host_signal_ != 0) g_dbus_connection_signal_unsubscribe(bus_.get(), host_signal_);
  sni_.reset();
  status_icon_.reset();
  menu_.reset();
  bus_.reset();
}

Result<void> DesktopTray::create(TrayIconOptions options) {
  // One object holds one icon, so a second create() fails even with another id.
  if (icon_) return Error::format("tray icon `{}` exists already", options.id);
  if (!options.image.is_well_formed() || options.image.width == 0)
    return Error("tray icon image size does not match its pixels");
  icon_ = std::move(options);
  menu_ = std::make_unique<DbusmenuMenu>([this](const std::string& id) {
    if (icon_ && icon_->on_menu_event) icon_->on_menu_event(id);
  });
  // The menu is filled before the bus is asked for, so it has its entries before an item can point
  // to it.
  menu_->set(icon_->menu);
  g_bus_get(G_BUS_TYPE_SESSION, cancellable_.get(), on_bus, this);
  return ok();
}

void DesktopTray::on_bus(GObject*, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_finish(result, &error);
  if (bus == nullptr) {
    const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    g_error_free(error);
    // No session bus means no watcher either, so the status icon is the choice. A cancelled
    // request must not use data, as the tray may be gone.
    if (!cancelled) static_cast<DesktopTray*>(data)->use_status_icon();
    return;
  }
  auto* self = static_cast<DesktopTray*>(data);
  self->bus_ = GObjectRef<GDBusConnection>::adopt(bus);
  // GDBus also calls the vanished handler when the name has no owner at the start, which is how a
  // desktop without a watcher reaches the status icon.
  self->watch_id_ = g_bus_watch_name_on_connection(
      bus, "org.kde.StatusNotifierWatcher", G_BUS_NAME_WATCHER_FLAGS_NONE, on_watcher_appeared,
      on_watcher_vanished, self, nullptr);
}

void DesktopTray::on_watcher_appeared(GDBusConnection* bus, const gchar*, const gchar*,
                                      gpointer data) {
  auto* self = static_cast<DesktopTray*>(data);
  if (!self->icon_) return;
  // A watcher without a host shows nothing: until a host registers, the
  // status icon stays.
  if (self->host_signal_ == 0) {
    // Subscribed once and kept while watchers come and go. It comes before the property is read,
    // so a host that registers between the two steps is not missed.
    self->host_signal_ = g_dbus_connection_signal_subscribe(
        bus, "org.kde.StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
        "StatusNotifierHostRegistered", "/StatusNotifierWatcher", nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
           gpointer d) {
          auto* tray = static_cast<DesktopTray*>(d);
          if (!tray->sni_) tray->use_status_notifier_item();
        },
        self, nullptr);
  }
  // The signal tells only of later hosts, so the property is read for one that is there already.
  // An error or no answer within 5 seconds leads to the status icon.
  g_dbus_connection_call(
      bus, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
      "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", "org.kde.StatusNotifierWatcher", "IsStatusNotifierHostRegistered"),
      G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, self->cancellable_.get(),
      [](GObject* source, GAsyncResult* result, gpointer d) {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (reply == nullptr) {
          const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
          g_error_free(error);
          if (!cancelled) static_cast<DesktopTray*>(d)->use_status_icon();
          return;
        }
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        // The reply wraps a variant of whatever type the watcher chose, and g_variant_get_boolean
        // must be given a boolean, so another type counts as no host.
        const bool host = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) &&
                          g_variant_get_boolean(value);
        g_variant_unref(value);
        g_variant_unref(reply);
        auto* tray = static_cast<DesktopTray*>(d);
        if (host) {
          tray->use_status_notifier_item();
        } else {
          tray->use_status_icon();
        }
      },
      self);
}

void DesktopTray::use_status_notifier_item() {
  DesktopTray* self = this;
  // The host signal and the property reply can both lead here; the second finds sni_ set and
  // changes nothing.
  if (!icon_ || sni_ || !bus_) return;
  SniItem::Handlers handlers;
  handlers.on_activate = [self](int x, int y) { self->activate(x, y); };
  // Posted: the item must not be destroyed inside its own callback.
  handlers.on_failed = [self] {
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer d) -> gboolean {
          auto* tray = static_cast<DesktopTray*>(d);
          tray->sni_.reset();
          tray->use_status_icon();
          return G_SOURCE_REMOVE;
        },
        self, nullptr);
  };
  handlers.on_activation_token = [self](const std::string& token) {
    self->activation_token_ = token;
  };
  self->sni_ = std::make_unique<SniItem>(self->bus_.get(), self->icon_->image, self->icon_->tooltip,
                                         std::move(handlers));
  // A title set while there was no item was kept in title_, and is given to the new item before it
  // starts.
  self->sni_->set_label(self->title_);
  self->sni_->start();
  // Hidden rather than destroyed: set_menu and set_tooltip keep updating it, so it is current when
  // it is shown again.
  if (self->status_icon_) self->status_icon_->set_visible(false);
}

// Runs when the watcher's name loses its owner, and at the start if it has none. Dropping the item
// lets a returning watcher get a new one, since use_status_notifier_item does nothing while sni_
// is set.
void DesktopTray::on_watcher_vanished(GDBusConnection*, const gchar*, gpointer data) {
  auto* self = static_cast<DesktopTray*>(data);
  self->sni_.reset();
  self->use_status_icon();
}

void DesktopTray::use_status_icon() {
  if (!icon_) return;
  // Built on first need from the stored icon, so changes made before a backend was chosen are
  // included.
  if (!status_icon_) {
    status_icon_ = std::make_unique<StatusIconTray>(
        icon_->image, icon_->tooltip,
        [this](const TrayIconEvent& event) {
          if (icon_ && icon_->on_icon_event) icon_->on_icon_event(event);
        },
        [this](const std::string& id) {
          if (icon_ && icon_->on_menu_event) icon_->on_menu_event(id);
        });
    status_icon_->set_menu(icon_->menu);
  }
  status_icon_->set_visible(true);
}

// Turns the item's Activate into a left-button release event. Coordinates other than (0, 0) are
// passed on as they came.
void DesktopTray::activate(int x, int y) {
  if (!icon_ || !icon_->on_icon_event) return;
  if (x == 0 && y == 0) {
    // Some hosts send no position: the pointer is where the click was.
    GdkDisplay* display = gdk_display_get_default();
    if (display != nullptr) {
      GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
      GdkScreen* screen = nullptr;
      gdk_device_get_position(pointer, &screen, &x, &y);
      GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
      // GDK gives the pointer in logical pixels while the event holds physical ones: (500, 10) on
      // a monitor with scale 2 becomes (1000, 20). Without a monitor the scale is 1.
      const int scale = monitor != nullptr ? gdk_monitor_get_scale_factor(monitor) : 1;
      x *= scale;
      y *= scale;
    }
  }
  TrayIconEvent event;
  event.kind = TrayIconEvent::Kind::kClick;
  event.button = TrayIconEvent::Button::kLeft;
  event.state = TrayIconEvent::ButtonState::kUp;
  event.pointer = PhysicalPosition{x, y};
  // The icon's real rectangle is not known here, so the click point stands in for it with size
  // zero.
  event.icon_position = PhysicalPosition{x, y};
  event.icon_size = PhysicalSize{0, 0};
  // A token is good for one activation: the next click brings its own.
  event.activation_token = std::exchange(activation_token_, std::string());
  icon_->on_icon_event(event);
}

bool DesktopTray::exists(std::string_view id) const { return icon_ && icon_->id == id; }

Result<void> DesktopTray::set_menu(std::string_view id, const TrayMenu& menu) {
  if (!exists(id)) return Error::format("tray icon `{}` not found", id);
  icon_->menu = menu;
  // The exported menu is updated whichever backend shows, so a later switch finds it current.
  menu_->set(menu);
  if (status_icon_) status_icon_->set_menu(menu);
  return ok();
}

Result<void> DesktopTray::set_tooltip(std::string_view id, std::string_view tooltip) {
  if (!exists(id)) return Error::format("tray icon `{}` not found", id);
  icon_->tooltip = std::string(tooltip);
  if (sni_) sni_->set_tooltip(icon_->tooltip);
  if (status_icon_) status_icon_->set_tooltip(icon_->tooltip);
  return ok();
}

Result<void> DesktopTray::set_title(std::string_view id, std::string_view title) {
  if (!exists(id)) return Error::format("tray icon `{}` not found", id);
  // The status icon gets no title; it waits here for the next item.
  title_ = std::string(title);
  if (sni_) sni_->set_label(title_);
  return ok();
}

DesktopTray::Backend DesktopTray::backend() const {
  // The item is tested first, because a hidden status icon usually still exists beside it.
  if (sni_) return Backend::kStatusNotifierItem;
  if (status_icon_ && status_icon_->is_visible()) return Backend::kStatusIcon;
  return Backend::kNone;
}

}  // namespace ravo::platform::gtk
