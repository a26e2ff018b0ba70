/*
 * Shows a GtkStatusIcon and turns its GTK signals into the two callbacks given to the constructor.
 * Presses and releases go through on_button() to on_icon_event_, while a chosen menu entry goes
 * through on_menu_item() to on_menu_event_ with its id. set_menu() builds the menu that
 * on_popup_menu() opens, and until it has been called the menu gesture does nothing. The signal
 * handlers hold a raw pointer to the tray, so they have to be gone before it is.
 */
#include "platform/gtk/status_icon_tray.h"

#include <gtk/gtk.h>

// GtkStatusIcon is deprecated in GTK 3 but is what XEmbed trays show.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace ravo::platform::gtk {

namespace {

constexpr char kEntryIdKey[] = "ravo-entry-id";

// g_bytes_new() copies the pixels and the pixbuf keeps its own reference to that copy, so the
// image need not outlive the call. Rows are packed without padding: 48 pixels wide means a stride
// of 192 bytes.
GObjectRef<GdkPixbuf> pixbuf_of(const RgbaImage& image) {
  GBytes* bytes = g_bytes_new(image.pixels.data(), image.pixels.size());
  auto pixbuf = GObjectRef<GdkPixbuf>::adopt(
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
                                static_cast<int>(image.height), static_cast<int>(image.width * 4)));
  g_bytes_unref(bytes);
  return pixbuf;
}

// The icon's rectangle in physical pixels (GTK reports logical ones).
void icon_rect(GtkStatusIcon* icon, TrayIconEvent& event) {
  GdkScreen* screen = nullptr;
  GdkRectangle area{};
  // Without a known geometry the event keeps its default position and size.
  if (!gtk_status_icon_get_geometry(icon, &screen, &area, nullptr)) return;
  int scale = 1;
  GdkDisplay* display = screen != nullptr ? gdk_screen_get_display(screen)
                                          : gdk_display_get_default();
  if (GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, area.x, area.y))
    scale = gdk_monitor_get_scale_factor(monitor);
  // At scale factor 2, a 24x24 icon at (900, 0) is reported as 48x48 at (1800, 0).
  event.icon_position = PhysicalPosition{area.x * scale, area.y * scale};
  event.icon_size = PhysicalSize{static_cast<uint32_t>(area.width * scale),
                                 static_cast<uint32_t>(area.height * scale)};
}

}  // namespace

StatusIconTray::StatusIconTray(const RgbaImage& image, const std::string& tooltip,
                               std::function<void(const TrayIconEvent&)> on_icon_event,
                               std::function<void(const std::string&)> on_menu_event)
    : on_icon_event_(std::move(on_icon_event)), on_menu_event_(std::move(on_menu_event)) {
  icon_ = GObjectRef<GtkStatusIcon>::adopt(gtk_status_icon_new_from_pixbuf(pixbuf_of(image).get()));
  gtk_status_icon_set_tooltip_text(icon_.get(), tooltip.c_str());
  // Not "activate": it fires on the press, and the panel toggles on release.
  g_signal_connect(icon_.get(), "button-press-event", G_CALLBACK(on_button), this);
  g_signal_connect(icon_.get(), "button-release-event", G_CALLBACK(on_button), this);
  g_signal_connect(icon_.get(), "popup-menu", G_CALLBACK(on_popup_menu), this);
}

StatusIconTray::~StatusIconTray() {
  // Disconnecting comes first so that hiding and releasing the icon can't call back into an object
  // being torn down.
  g_signal_handlers_disconnect_by_data(icon_.get(), this);
  gtk_status_icon_set_visible(icon_.get(), FALSE);
  icon_.reset();
  if (menu_ != nullptr) gtk_widget_destroy(menu_);
}

int StatusIconTray::on_button(GtkStatusIcon* icon, void* raw, void* data) {
  auto* self = static_cast<StatusIconTray*>(data);
  const auto* button = static_cast<const GdkEventButton*>(raw);
  TrayIconEvent event;
  // GDK sends a double click as press, release, press, 2BUTTON_PRESS, release, so the handler sees
  // five events with kDoubleClick as the fourth. A triple press falls to the default and is
  // dropped.
  switch (button->type) {
    case GDK_BUTTON_PRESS:
      event.kind = TrayIconEvent::Kind::kClick;
      event.state = TrayIconEvent::ButtonState::kDown;
      break;
    case GDK_2BUTTON_PRESS:
      event.kind = TrayIconEvent::Kind::kDoubleClick;
      event.state = TrayIconEvent::ButtonState::kDown;
      break;
    case GDK_BUTTON_RELEASE:
      event.kind = TrayIconEvent::Kind::kClick;
      event.state = TrayIconEvent::ButtonState::kUp;
      break;
    default: return FALSE;
  }
  // Any button other than 2 and 3 is reported as left.
  event.button = button->button == 3   ? TrayIconEvent::Button::kRight
                 : button->button == 2 ? TrayIconEvent::Button::kMiddle
                                       : TrayIconEvent::Button::kLeft;
  event.pointer =
      PhysicalPosition{static_cast<int32_t>(button->x_root), static_cast<int32_t>(button->y_root)};
  icon_rect(icon, event);
  if (self->on_icon_event_) self->on_icon_event_(event);
  return FALSE;  // let "popup-menu" follow a right click
}

void StatusIconTray::on_popup_menu(GtkStatusIcon*, unsigned, unsigned, void* data) {
  auto* self = static_cast<StatusIconTray*>(data);
  if (self->menu_ != nullptr) gtk_menu_popup_at_pointer(GTK_MENU(self->menu_), nullptr);
}

void StatusIconTray::on_menu_item(GtkWidget* item, void* data) {
  auto* self = static_cast<StatusIconTray*>(data);
  const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), kEntryIdKey));
  // The id is copied into a std::string for the call, so it stays valid even if the handler calls
  // set_menu(), which frees the item's own copy.
  if (id != nullptr && self->on_menu_event_) self->on_menu_event_(id);
}

// Replaces the whole menu. Destroying the old one also destroys its items and, through g_free, the
// ids attached to them. Separators get neither an id nor a handler.
void StatusIconTray::set_menu(const TrayMenu& menu) {
  if (menu_ != nullptr) gtk_widget_destroy(menu_);
  menu_ = gtk_menu_new();
  for (const TrayMenuEntry& entry : menu) {
    GtkWidget* item = nullptr;
    if (entry.kind == TrayMenuEntry::Kind::kSeparator) {
      item = gtk_separator_menu_item_new();
    } else {
      // A plain label: no mnemonics, so "_" shows as itself.
      item = gtk_menu_item_new_with_label(entry.text.c_str());
      gtk_widget_set_sensitive(item, entry.enabled);
      // Duplicated because the entries belong to the caller and may be gone when the item is
      // chosen.
      g_object_set_data_full(G_OBJECT(item), kEntryIdKey, g_strdup(entry.id.c_str()), g_free);
      g_signal_connect(item, "activate", G_CALLBACK(on_menu_item), this);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu_), item);
  }
  // For a GtkMenu this shows the items only; the menu itself stays closed until it is popped up.
  gtk_widget_show_all(menu_);
}

void StatusIconTray::set_tooltip(const std::string& tooltip) {
  gtk_status_icon_set_tooltip_text(icon_.get(), tooltip.c_str());
}

void StatusIconTray::set_visible(bool visible) {
  gtk_status_icon_set_visible(icon_.get(), visible);
}
// Reports the visible flag, which can be true while no tray has embedded the icon.
bool StatusIconTray::is_visible() const { return gtk_status_icon_get_visible(icon_.get()); }

}  // namespace ravo::platform::gtk

G_GNUC_END_IGNORE_DEPRECATIONS
