// DesktopTray on the test's private session bus: with a fake
// StatusNotifierWatcher the icon is a StatusNotifierItem whose properties,
// menu layout and methods a host would use; without one it falls back to a
// GtkStatusIcon, and a watcher appearing later takes over.
#include "platform/gtk/desktop_tray.h"

#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "platform/gtk/dbusmenu_menu.h"
#include "platform/gtk/fake_desktop_bus.h"
#include "platform/gtk/sni_item.h"
#include "platform/gtk/status_icon_tray.h"

namespace ravo::platform::gtk {
namespace {

using testing::FakeDesktopBus;

// Fills 48 * 44 * 4 = 8448 bytes with a pattern that starts 0, 1, 2, 3. Neighbouring channels
// differ, so a wrong channel order shows in the first pixel.
RgbaImage test_image() {
  RgbaImage image{48, 44, std::vector<uint8_t>(48 * 44 * 4)};
  for (std::size_t i = 0; i < image.pixels.size(); ++i)
    image.pixels[i] = static_cast<uint8_t>(i % 251);
  return image;
}

// Covers an underscore in both id and label, a disabled entry, a separator and plain entries. The
// test uses their positions 0 to 4, so a change of order must be made there too.
TrayMenu test_menu() {
  return {TrayMenuEntry::item("tray-chat:a_b", "3  a_b"),
          TrayMenuEntry::item("tray-none", "没有未读消息", false), TrayMenuEntry::separator(),
          TrayMenuEntry::item("tray-open", "打开 Ravo"), TrayMenuEntry::item("tray-quit", "退出")};
}

// Calls through the fake's connection and records a test failure when there is no reply. The test
// goes on after that, so callers check for null; a reply is theirs to unref.
GVariant* call(FakeDesktopBus& bus, const std::string& dest, const char* path, const char* iface,
               const char* method, GVariant* params) {
  std::string error;
  GVariant* reply = bus.call(dest, path, iface, method, params, error);
  if (reply == nullptr) ADD_FAILURE() << error;
  return reply;
}

std::string unique_name_of(FakeDesktopBus& bus, const std::string& name) {
  return bus.owner_of(name);
}

// What the tray's handlers and the signal subscription report. They hold references to it, so it
// must outlive both.
struct Recorded {
  std::vector<TrayIconEvent> icon_events;
  std::vector<std::string> menu_events;
  std::vector<std::string> signals;
};

TrayIconOptions options(Recorded& r) {
  TrayIconOptions o;
  o.id = "main-tray";
  o.image = test_image();
  o.tooltip = "Ravo";
  o.menu = test_menu();
  o.on_icon_event = [&r](const TrayIconEvent& e) { r.icon_events.push_back(e); };
  o.on_menu_event = [&r](const std::string& id) { r.menu_events.push_back(id); };
  return o;
}

TEST(TrayPixelsTest, PixmapIsArgbInNetworkOrder) {
  // Two RGBA pixels. The first, 1, 2, 3, 4, has alpha 4, which moves to the front: 4, 1, 2, 3.
  RgbaImage image{2, 1, {1, 2, 3, 4, 5, 6, 7, 8}};
  EXPECT_EQ(argb_pixmap(image), (std::vector<uint8_t>{4, 1, 2, 3, 8, 5, 6, 7}));
  EXPECT_EQ(dbusmenu_label("3  my_alias"), "3  my__alias");
  EXPECT_EQ(dbusmenu_label("__"), "____");
}

class DesktopTrayGuiTest : public ::testing::Test {
 protected:
  // GTK needs a display before any widget is made, and gtk_init_check reports a missing one
  // instead of ending the process.
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)); }
};

// One test: the status area's owner is on the bus every test shares, and
// ctest runs tests in parallel.
TEST_F(DesktopTrayGuiTest, StatusIconUntilAWatcherThenAStatusNotifierItem) {
  // Declared before the tray, so it is destroyed after it.
  Recorded r;
  DesktopTray tray;
  ASSERT_TRUE(tray.create(options(r)).ok());
  EXPECT_TRUE(tray.exists("main-tray"));
  // Usable before the backend is chosen.
  EXPECT_TRUE(tray.set_tooltip("main-tray", "Ravo · 1 条未读").ok());
  // No watcher is served yet, so the choice must end at the status icon.
  ASSERT_TRUE(FakeDesktopBus::iterate_until(
      [&] { return tray.backend() == DesktopTray::Backend::kStatusIcon; }));
  // The tooltip read below was set before this icon was built, which shows that early updates are
  // kept.
  StatusIconTray* icon = tray.status_icon_for_testing();
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gchar* icon_tooltip = gtk_status_icon_get_tooltip_text(icon->status_icon());
  G_GNUC_END_IGNORE_DEPRECATIONS
  EXPECT_STREQ(icon_tooltip, "Ravo · 1 条未读");
  g_free(icon_tooltip);
  ASSERT_TRUE(tray.set_menu("main-tray", test_menu()).ok());
  // The list is ours to free, but the widgets in it stay with the menu.
  GList* items = gtk_container_get_children(GTK_CONTAINER(icon->menu_widget()));
  ASSERT_EQ(g_list_length(items), 5u);
  EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(items->data)), "3  a_b");
  EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(g_list_nth_data(items, 1))));
  EXPECT_TRUE(GTK_IS_SEPARATOR_MENU_ITEM(g_list_nth_data(items, 2)));
  // Position 4 is the quit entry; activating the widget runs the same handler as a click.
  gtk_menu_item_activate(GTK_MENU_ITEM(g_list_nth_data(items, 4)));
  g_list_free(items);
  EXPECT_EQ(r.menu_events, std::vector<std::string>{"tray-quit"});
  // Emptied so that the later wait for a menu event sees the D-Bus click and not this one.
  r.menu_events.clear();
  // Put back because the item's ToolTip is compared with "Ravo" further down.
  ASSERT_TRUE(tray.set_tooltip("main-tray", "Ravo").ok());

  EXPECT_FALSE(tray.create(options(r)).ok());
  EXPECT_EQ(tray.set_title("other", "1").error(), "tray icon `other` not found");

  // A watcher appears: the item registers and the status icon hides.
  FakeDesktopBus watcher;
  ASSERT_EQ(watcher.error(), "");
  // Set before the watcher is served: the fake reports a host by default, and the tray would
  // switch at its first property read.
  watcher.set_host_registered(false);
  ASSERT_TRUE(watcher.serve_watcher());
  // The name holds this process's id, so process 4242 expects "org.kde.StatusNotifierItem-4242-1".
  const std::string item_name = fmt::format("org.kde.StatusNotifierItem-{}-1", getpid());
  // Counts this name alone, and counts repeats, so that a second registration can be told from the
  // first.
  auto registrations = [&] {
    return std::count(watcher.registered_items().begin(), watcher.registered_items().end(),
                      item_name);
  };
  // No host yet: nothing would show the item, so the status icon stays.
  FakeDesktopBus::iterate_until([] { return false; }, 300);
  // The condition above is never true, so the main loop ran for the full 300 ms, time for the tray
  // to notice the watcher and ask about a host.
  EXPECT_EQ(registrations(), 0);
  EXPECT_EQ(tray.backend(), DesktopTray::Backend::kStatusIcon);
  // The watcher's name does not change here; the host signal alone must make the tray switch.
  watcher.set_host_registered(true);
  ASSERT_TRUE(FakeDesktopBus::iterate_until([&] { return registrations() == 1; }));
  EXPECT_FALSE(tray.status_icon_for_testing()->is_visible());
  EXPECT_EQ(tray.backend(), DesktopTray::Backend::kStatusNotifierItem);
  // The calls below address the item by this name, so it must have an owner first.
  ASSERT_TRUE(
      FakeDesktopBus::iterate_until([&] { return !unique_name_of(watcher, item_name).empty(); }));

  // A null sender and a null signal name match any, so each signal of the item interface at this
  // path is recorded by name, in order of arrival.
  guint subscription = g_dbus_connection_signal_subscribe(
      watcher.connection(), nullptr, "org.kde.StatusNotifierItem", nullptr, "/StatusNotifierItem",
      nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal, GVariant*,
         gpointer data) { static_cast<Recorded*>(data)->signals.emplace_back(signal); },
      &r, nullptr);

  GVariant* all = call(watcher, item_name, "/StatusNotifierItem", "org.freedesktop.DBus.Properties",
                       "GetAll", g_variant_new("(s)", "org.kde.StatusNotifierItem"));
  ASSERT_NE(all, nullptr);
  // GetAll returns a tuple with one dictionary, and child 0 is that dictionary.
  GVariant* props = g_variant_get_child_value(all, 0);
  GVariant* pixmaps = g_variant_lookup_value(props, "IconPixmap", G_VARIANT_TYPE("a(iiay)"));
  ASSERT_NE(pixmaps, nullptr);
  ASSERT_EQ(g_variant_n_children(pixmaps), 1u);
  gint32 w = 0, h = 0;
  GVariant* bytes = nullptr;
  // The "@ay" leaves the pixel bytes as a variant of their own, which is released with the others
  // below.
  g_variant_get_child(pixmaps, 0, "(ii@ay)", &w, &h, &bytes);
  EXPECT_EQ(w, 48);
  EXPECT_EQ(h, 44);
  gsize n = 0;
  const auto* data = static_cast<const uint8_t*>(g_variant_get_fixed_array(bytes, &n, 1));
  // 48 * 44 pixels of 4 bytes make 8448.
  ASSERT_EQ(n, 8448u);
  const RgbaImage image = test_image();
  // The first pixel is 0, 1, 2, 3 in RGBA, so 3, 0, 1, 2 is expected on the bus.
  EXPECT_EQ(
      (std::vector<uint8_t>(data, data + 4)),
      (std::vector<uint8_t>{image.pixels[3], image.pixels[0], image.pixels[1], image.pixels[2]}));
  const gchar* tooltip = nullptr;
  GVariant* tip = g_variant_lookup_value(props, "ToolTip", G_VARIANT_TYPE("(sa(iiay)ss)"));
  ASSERT_NE(tip, nullptr);
  // Child 2 is the first of the two strings after the pixmaps. The "&s" borrows it from tip, so it
  // is compared before tip is released.
  g_variant_get_child(tip, 2, "&s", &tooltip);
  EXPECT_STREQ(tooltip, "Ravo");
  // Starts as TRUE, so a lookup that finds nothing cannot pass for the expected FALSE.
  gboolean is_menu = TRUE;
  EXPECT_TRUE(g_variant_lookup(props, "ItemIsMenu", "b", &is_menu));
  EXPECT_FALSE(is_menu);
  const gchar* menu_path = nullptr;
  EXPECT_TRUE(g_variant_lookup(props, "Menu", "&o", &menu_path));
  EXPECT_STREQ(menu_path, "/MenuBar");
  g_variant_unref(tip);
  g_variant_unref(bytes);
  g_variant_unref(pixmaps);
  g_variant_unref(props);
  g_variant_unref(all);

  // Updates reach the hosts as signals and new property values.
  ASSERT_TRUE(tray.set_tooltip("main-tray", "Ravo · 7 条未读").ok());
  ASSERT_TRUE(tray.set_title("main-tray", "7").ok());
  // Two changes give two signals. Comparing the whole list also checks their order and that
  // nothing else came before them.
  ASSERT_TRUE(FakeDesktopBus::iterate_until([&] { return r.signals.size() >= 2; }));
  EXPECT_EQ(r.signals, (std::vector<std::string>{"NewToolTip", "XAyatanaNewLabel"}));
  GVariant* label = call(watcher, item_name, "/StatusNotifierItem",
                         "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", "org.kde.StatusNotifierItem", "XAyatanaLabel"));
  ASSERT_NE(label, nullptr);
  GVariant* label_value = nullptr;
  // Get wraps the property in a variant, so the string is one level further in.
  g_variant_get(label, "(v)", &label_value);
  EXPECT_STREQ(g_variant_get_string(label_value, nullptr), "7");
  g_variant_unref(label_value);
  g_variant_unref(label);

  // The exported menu: labels with "_" doubled, the disabled entry, the
  // separator; a click is routed by the entry's id.
  const std::string menu_owner = unique_name_of(watcher, item_name);
  // Parent 0 is the root, depth -1 asks for the whole tree, and the empty list asks for all
  // properties.
  GVariant* layout = call(watcher, menu_owner, "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                          g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
  ASSERT_NE(layout, nullptr);
  // The reply is a revision and then the root node. A node is id, properties and children, so
  // child 2 of the root is the array of entries.
  GVariant* root = g_variant_get_child_value(layout, 1);
  GVariant* children = g_variant_get_child_value(root, 2);
  ASSERT_EQ(g_variant_n_children(children), 5u);
  std::vector<std::string> labels;
  std::vector<gint32> ids;
  for (gsize i = 0; i < 5; ++i) {
    // The children are boxed in variants and must be unwrapped before their fields can be read.
    GVariant* child = g_variant_get_variant(g_variant_get_child_value(children, i));
    gint32 id = 0;
    GVariant* p = nullptr;
    g_variant_get_child(child, 0, "i", &id);
    p = g_variant_get_child_value(child, 1);
    const gchar* text = nullptr;
    const gchar* type = nullptr;
    gboolean enabled = TRUE;
    // A separator has no label, so its type is listed in angle brackets to keep its place in the
    // order.
    if (g_variant_lookup(p, "label", "&s", &text))
      labels.emplace_back(text);
    else if (g_variant_lookup(p, "type", "&s", &type))
      labels.push_back(std::string("<") + type + ">");
    // An entry may leave the property out when it is enabled, so just an explicit false adds the
    // mark.
    if (g_variant_lookup(p, "enabled", "b", &enabled) && !enabled) labels.back() += " (disabled)";
    // These are dbusmenu's numbers, which a host sends back in a click; the tray's own ids are not
    // in the layout.
    ids.push_back(id);
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"3  a__b", "没有未读消息 (disabled)", "<separator>",
                                              "打开 Ravo", "退出"}));
  GVariant* clicked =
      call(watcher, menu_owner, "/MenuBar", "com.canonical.dbusmenu", "Event",
           g_variant_new("(isvu)", ids[0], "clicked", g_variant_new_int32(0), 123u));
  // Waits for the handler itself, since the reply to Event need not mean that it has run.
  ASSERT_TRUE(FakeDesktopBus::iterate_until([&] { return !r.menu_events.empty(); }));
  EXPECT_EQ(r.menu_events, std::vector<std::string>{"tray-chat:a_b"});
  if (clicked) g_variant_unref(clicked);

  // A left click with its position.
  GVariant* activated = call(watcher, item_name, "/StatusNotifierItem",
                             "org.kde.StatusNotifierItem", "Activate",
                             g_variant_new("(ii)", 1000, 7));
  if (activated) g_variant_unref(activated);
  // There is no wait here: the event must have been recorded by the time the reply to Activate
  // arrived.
  ASSERT_EQ(r.icon_events.size(), 1u);
  EXPECT_EQ(r.icon_events[0].kind, TrayIconEvent::Kind::kClick);
  EXPECT_EQ(r.icon_events[0].button, TrayIconEvent::Button::kLeft);
  EXPECT_EQ(r.icon_events[0].state, TrayIconEvent::ButtonState::kUp);
  // A position other than (0, 0) must come through unchanged, without the pointer lookup or
  // scaling.
  EXPECT_EQ(std::get<PhysicalPosition>(r.icon_events[0].icon_position),
            (PhysicalPosition{1000, 7}));
  EXPECT_EQ(r.icon_events[0].activation_token, "");

  // A host's activation token travels with the next click only.
  GVariant* token = call(watcher, item_name, "/StatusNotifierItem", "org.kde.StatusNotifierItem",
                         "ProvideXdgActivationToken", g_variant_new("(s)", "kwin-1_TIME42"));
  if (token) g_variant_unref(token);
  // Two clicks follow one token: the first must take it and the second must find none.
  for (int i = 0; i < 2; ++i) {
    GVariant* again = call(watcher, item_name, "/StatusNotifierItem", "org.kde.StatusNotifierItem",
                           "Activate", g_variant_new("(ii)", 1000, 7));
    if (again) g_variant_unref(again);
  }
  // One click from before the token and two after it.
  ASSERT_EQ(r.icon_events.size(), 3u);
  EXPECT_EQ(r.icon_events[1].activation_token, "kwin-1_TIME42");
  EXPECT_EQ(r.icon_events[2].activation_token, "");

  g_dbus_connection_signal_unsubscribe(watcher.connection(), subscription);
  g_variant_unref(children);
  g_variant_unref(root);
  g_variant_unref(layout);

  // The watcher goes: the status icon shows; it comes back: the item again.
  watcher.release_name("org.kde.StatusNotifierWatcher");
  // Only the name was released. The fake's connection and object are still there, so taking the
  // name again is enough to bring the watcher back.
  ASSERT_TRUE(FakeDesktopBus::iterate_until(
      [&] { return tray.backend() == DesktopTray::Backend::kStatusIcon; }));
  ASSERT_TRUE(watcher.request_name("org.kde.StatusNotifierWatcher"));
  // The list of registrations is never cleared, so the rebuilt item shows as a second entry with
  // the same name.
  ASSERT_TRUE(FakeDesktopBus::iterate_until([&] { return registrations() == 2; }));
  EXPECT_EQ(tray.backend(), DesktopTray::Backend::kStatusNotifierItem);
  // The status icon object must have survived the switch and be hidden.
  ASSERT_NE(tray.status_icon_for_testing(), nullptr);
  EXPECT_FALSE(tray.status_icon_for_testing()->is_visible());
}

}  // namespace
}  // namespace ravo::platform::gtk
