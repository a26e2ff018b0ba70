/*
 * Makes GTK's dark theme preference follow the color scheme published by the desktop portal.
 * follow_portal_color_scheme() saves GTK's current value and requests the session bus, and
 * on_bus() then subscribes to changes and sends one Read. The reply and later signals both end in
 * apply(), which maps the value through prefer_dark_for_color_scheme() and leaves the setting
 * alone when there is no mapping. All of this runs in main loop callbacks, so the first value
 * arrives after the starting call has returned.
 */
#include "platform/gtk/portal_color_scheme.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

namespace ravo::platform::gtk {

namespace {

constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kKey = "color-scheme";

// GTK's own value before the portal spoke, for "no preference".
gboolean g_initial_prefer_dark = FALSE;

void apply(GVariant* value) {
  std::optional<bool> dark = prefer_dark_for_color_scheme(value, g_initial_prefer_dark);
  if (!dark.has_value()) return;
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
               static_cast<gboolean>(*dark), nullptr);
}

void on_setting_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                        GVariant* parameters, gpointer) {
  // g_variant_get() needs a value that matches its format, so a signal of another shape is dropped
  // first.
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
  const gchar* ns = nullptr;
  const gchar* key = nullptr;
  GVariant* value = nullptr;
  // The two strings are borrowed from parameters and must not be freed; value is a new reference.
  g_variant_get(parameters, "(&s&sv)", &ns, &key, &value);
  // The subscription matches on the namespace alone, so changes to its other keys arrive here too.
  if (g_strcmp0(ns, kNamespace) == 0 && g_strcmp0(key, kKey) == 0) apply(value);
  g_variant_unref(value);
}

void on_read(GObject* source, GAsyncResult* result, gpointer) {
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
  if (reply == nullptr) return;  // no portal, or no such setting
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  apply(value);
  g_variant_unref(value);
  g_variant_unref(reply);
}

void on_bus(GObject*, GAsyncResult* result, gpointer data) {
  const char* portal = static_cast<const char*>(data);
  GDBusConnection* bus = g_bus_get_finish(result, nullptr);
  if (bus == nullptr) {
    // Without a bus nothing will use the name, and GTK keeps its own setting.
    g_free(data);
    return;
  }
  // Subscribed first, so that a change between the read and its answer is
  // not lost. The connection lives as long as the process.
  g_dbus_connection_signal_subscribe(bus, portal, kSettingsInterface, "SettingChanged", kPortalPath,
                                     kNamespace, G_DBUS_SIGNAL_FLAGS_NONE, on_setting_changed,
                                     nullptr, nullptr);
  g_dbus_connection_call(bus, portal, kPortalPath, kSettingsInterface, "Read",
                         g_variant_new("(ss)", kNamespace, kKey), G_VARIANT_TYPE("(v)"),
                         G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, on_read, nullptr);
}

}  // namespace

std::optional<bool> prefer_dark_for_color_scheme(GVariant* value, bool gtk_default) {
  if (value == nullptr) return std::nullopt;
  // The loop drops the reference it holds at each layer, so it starts with one of its own and
  // leaves the caller's intact.
  g_variant_ref(value);
  // The portal's Read can answer with a variant inside a variant, so layers are removed until a
  // plain value is left.
  while (g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
    GVariant* inner = g_variant_get_variant(value);
    g_variant_unref(value);
    value = inner;
  }
  std::optional<bool> out;
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) {
    // For example, 1 gives true and 0 gives the value GTK started with, while 3 leaves the result
    // empty and so the setting unchanged.
    switch (g_variant_get_uint32(value)) {
      case 0: out = gtk_default; break;
      case 1: out = true; break;
      case 2: out = false; break;
      default: break;
    }
  }
  g_variant_unref(value);
  return out;
}

void follow_portal_color_scheme(const char* bus_name) {
  // Read before any portal value is applied; later the setting would hold the portal's choice, and
  // a return to 0 could not restore GTK's own.
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
               &g_initial_prefer_dark, nullptr);
  // The name stays with the subscription for the life of the process.
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, g_strdup(bus_name));
}

}  // namespace ravo::platform::gtk
