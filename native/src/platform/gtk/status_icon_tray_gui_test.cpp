// The fallback icon in a real XEmbed tray (trayer on the test display),
// clicked with xdotool as a user would.
#include "platform/gtk/status_icon_tray.h"

#include <gtk/gtk.h>
#include <signal.h>

#include <gtest/gtest.h>

#include "platform/gtk/fake_desktop_bus.h"

namespace ravo::platform::gtk {
namespace {

using testing::FakeDesktopBus;

// Returns true once the program has started, not when it has finished, so callers must wait for
// its effects. GLib reaps the child unless pid is given; then the caller has to end it and close
// the pid.
bool run(std::vector<const char*> argv, GPid* pid = nullptr) {
  argv.push_back(nullptr);
  GError* error = nullptr;
  const auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                              G_SPAWN_STDERR_TO_DEV_NULL |
                                              (pid ? G_SPAWN_DO_NOT_REAP_CHILD : 0));
  const bool ok = g_spawn_async(nullptr, const_cast<gchar**>(argv.data()), nullptr, flags, nullptr,
                                nullptr, pid, &error);
  if (error != nullptr) g_error_free(error);
  return ok;
}

TEST(StatusIconTrayGuiTest, ClicksInAnXEmbedTray) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  GdkRectangle screen{};
  gdk_monitor_get_geometry(gdk_display_get_monitor(gdk_display_get_default(), 0), &screen);
  // The position checks below assume this screen width, so another display skips the test before
  // anything is started.
  if (screen.width != 1920 || screen.height != 1080)
    GTEST_SKIP() << "needs the 1920x1080 test display";
  GPid trayer = 0;
  ASSERT_TRUE(run({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                   "--height", "24", "--SetDockType", "true", "--transparent", "false"},
                  &trayer));
  // Declared before the tray because its callbacks write to both vectors by reference, so these
  // must outlive it.
  std::vector<TrayIconEvent> events;
  std::vector<std::string> chosen;
  RgbaImage image{48, 44, std::vector<uint8_t>(48 * 44 * 4, 0x80)};
  auto tray = std::make_unique<StatusIconTray>(
      image, "Ravo", [&](const TrayIconEvent& e) { events.push_back(e); },
      [&](const std::string& id) { chosen.push_back(id); });
  tray->set_menu({TrayMenuEntry::item("tray-quit", "退出")});
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  const bool embedded = FakeDesktopBus::iterate_until(
      [&] { return gtk_status_icon_is_embedded(tray->status_icon()); }, 10000);
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (!embedded) {
    // GTEST_SKIP returns from the test, so the tray program has to be stopped here or it would
    // stay on the display.
    kill(trayer, SIGTERM);
    g_spawn_close_pid(trayer);
    GTEST_SKIP() << "trayer did not embed the icon";
  }
  // Let the tray settle its layout, then click the icon's middle.
  FakeDesktopBus::iterate_until([] { return false; }, 300);
  GdkRectangle area{};
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  ASSERT_TRUE(gtk_status_icon_get_geometry(tray->status_icon(), nullptr, &area, nullptr));
  G_GNUC_END_IGNORE_DEPRECATIONS
  const std::string x = std::to_string(area.x + area.width / 2),
                    y = std::to_string(area.y + area.height / 2);
  ASSERT_TRUE(run({"xdotool", "mousemove", x.c_str(), y.c_str(), "click", "1"}));
  // xdotool runs on its own, so the test iterates the main loop until both the press and the
  // release have arrived.
  ASSERT_TRUE(FakeDesktopBus::iterate_until([&] { return events.size() >= 2; }));
  EXPECT_EQ(events[0].state, TrayIconEvent::ButtonState::kDown);
  const TrayIconEvent& up = events[1];
  EXPECT_EQ(up.kind, TrayIconEvent::Kind::kClick);
  EXPECT_EQ(up.button, TrayIconEvent::Button::kLeft);
  EXPECT_EQ(up.state, TrayIconEvent::ButtonState::kUp);
  // The event holds physical pixels and area logical ones, so these match because the scale factor
  // is 1; at 2 the event's values would be doubled.
  EXPECT_EQ(std::get<PhysicalPosition>(up.icon_position), (PhysicalPosition{area.x, area.y}));
  EXPECT_EQ(std::get<PhysicalSize>(up.icon_size),
            (PhysicalSize{static_cast<uint32_t>(area.width), static_cast<uint32_t>(area.height)}));
  // At the screen's top right edge, as a panel places it.
  EXPECT_GT(area.x, 1800);
  // The panel is 24 pixels high at the top edge, so an icon inside it starts above y = 24.
  EXPECT_LT(area.y, 24);

  // A right click opens the menu, no panel event beyond the press and release.
  events.clear();
  ASSERT_TRUE(run({"xdotool", "mousemove", x.c_str(), y.c_str(), "click", "3"}));
  ASSERT_TRUE(
      FakeDesktopBus::iterate_until([&] { return gtk_widget_get_mapped(tray->menu_widget()); }));
  // Checks whatever has arrived by the time the menu is mapped. The number of events is left open
  // because the release may still be on its way.
  for (const auto& e : events) EXPECT_EQ(e.button, TrayIconEvent::Button::kRight);
  gtk_menu_popdown(GTK_MENU(tray->menu_widget()));

  // The icon goes while its tray is still running, and only then is the tray program stopped.
  tray.reset();
  kill(trayer, SIGTERM);
  g_spawn_close_pid(trayer);
}

}  // namespace
}  // namespace ravo::platform::gtk
