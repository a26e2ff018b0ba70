// The portal follower against a stand-in settings portal on the test's
// session bus: the value read at start, then changes.
#include "platform/gtk/portal_color_scheme.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <string>

#include "platform/gtk/gtk_main_loop.h"

namespace ravo::platform::gtk {
namespace {

// GDBus checks incoming calls against this description before the handler runs, so the handler can
// unpack two strings without testing their types.
constexpr const char* kSettingsXml = R"(<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="Read">
      <arg type="s" name="namespace" direction="in"/>
      <arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <signal name="SettingChanged">
      <arg type="s" name="namespace"/>
      <arg type="s" name="key"/>
      <arg type="v" name="value"/>
    </signal>
  </interface>
</node>)";

// Reads the process-wide GtkSettings value. The variable must be a gboolean, since g_object_get
// writes an int-sized value through the pointer.
bool prefer_dark() {
  gboolean dark = FALSE;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
  return dark;
}

TEST(PortalColorSchemeGui, FollowsTheReadValueAndThenItsChanges) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
  // Never destroyed, like the shell tests' loop in this binary.
  static GtkMainLoop& loop = *new GtkMainLoop;
  // Starts from light, so that a later dark can only come from the portal's answer. It has to be
  // set before the follower starts, because it is also the choice that scheme 0 is expected to
  // bring back.
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", FALSE, nullptr);
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  ASSERT_NE(bus, nullptr) << "no session bus";

  // A name of our own, so that a real portal on the bus cannot interfere.
  std::string name = "org.ravo.test.Portal" + std::to_string(getpid());
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kSettingsXml, nullptr);
  GDBusInterfaceVTable vtable{};
  // The lambda captures nothing, which is what lets it convert to the plain C function pointer in
  // the table.
  vtable.method_call = [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                          GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
    const gchar* ns = nullptr;
    const gchar* key = nullptr;
    // The `&s` form borrows the strings from `parameters`, so neither is freed here.
    g_variant_get(parameters, "(&s&s)", &ns, &key);
    if (g_strcmp0(ns, "org.freedesktop.appearance") != 0 || g_strcmp0(key, "color-scheme") != 0) {
      g_dbus_method_invocation_return_dbus_error(
          invocation, "org.freedesktop.portal.Error.NotFound", "no such setting");
      return;
    }
    // Read's historical shape: the value wrapped once more.
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(v)", g_variant_new_variant(g_variant_new_uint32(1))));
  };
  // Registered before the name is requested, so that whoever finds the name on the bus also finds
  // the object behind it.
  guint object = g_dbus_connection_register_object(bus, "/org/freedesktop/portal/desktop",
                                                   node->interfaces[0], &vtable, nullptr, nullptr,
                                                   nullptr);
  ASSERT_NE(object, 0u);
  GVariant* owned = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", name.c_str(), 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  ASSERT_NE(owned, nullptr);
  g_variant_unref(owned);

  // The service answers from this same process, so the reply can only arrive while run_until turns
  // the main loop.
  follow_portal_color_scheme(name.c_str());
  EXPECT_TRUE(loop.run_until([] { return prefer_dark(); }, 5000)) << "the read value";

  // Broadcasts SettingChanged with no named destination. The value is wrapped in one variant, one
  // fewer than the Read answer above.
  auto change = [&](guint32 scheme, const char* key = "color-scheme") {
    g_dbus_connection_emit_signal(
        bus, nullptr, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
        "SettingChanged",
        g_variant_new("(ssv)", "org.freedesktop.appearance", key, g_variant_new_uint32(scheme)),
        nullptr);
  };
  change(2);
  EXPECT_TRUE(loop.run_until([] { return !prefer_dark(); }, 5000)) << "changed to light";
  change(1, "accent-color");  // another key of the namespace changes nothing
  // The condition is never true, so this waits out the 100 ms and gives the signal time to arrive.
  // The state before it is light and the value sent is 1, so a follower that ignored the key would
  // turn dark and fail the next check.
  loop.run_until([] { return false; }, 100);
  EXPECT_FALSE(prefer_dark()) << "another key";
  change(1);
  EXPECT_TRUE(loop.run_until([] { return prefer_dark(); }, 5000)) << "changed to dark";
  change(0);  // no preference: GTK's own choice (light here) again
  EXPECT_TRUE(loop.run_until([] { return !prefer_dark(); }, 5000)) << "no preference";

  g_dbus_connection_unregister_object(bus, object);
  g_dbus_node_info_unref(node);
  g_object_unref(bus);
}

}  // namespace
}  // namespace ravo::platform::gtk
