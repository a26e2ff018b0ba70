// The application as the program assembles it, in a real display (Xvfb): the
// configured main window, the embedded boot document and calls through the
// bridge to the real router and dispatcher.
#include "app/desktop_application.h"

#if RAVO_WITH_GUI

#include <gtest/gtest.h>
// After gtest: Xlib defines None.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app_handle.h"
#include "app/main_window_test_fixture.h"
#include "app/tray_panel.h"
#include "common/program_version.h"
#include "platform/gtk/fake_desktop_bus.h"
#include "testing/run_binary.h"

extern char** environ;

namespace ravo {
namespace {

namespace gtkp = platform::gtk;

// "Absolute upper-left X/Y" and "Width/Height" of an X window, from xwininfo.
struct XGeometry {
  int x = -1, y = -1, width = -1, height = -1;
};

XGeometry x_geometry(GtkWindow* window) {
  XGeometry out;
  auto info = testing::run_binary(
      {"xwininfo", "-id",
       std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(window))))});
  if (!info.ok()) return out;
  auto field = [&](const char* name) {
    std::size_t at = info->out.find(name);
    return at == std::string::npos ? -1 : std::atoi(info->out.c_str() + at + std::strlen(name));
  };
  out.x = field("Absolute upper-left X:");
  out.y = field("Absolute upper-left Y:");
  out.width = field("Width:");
  out.height = field("Height:");
  return out;
}

class DesktopApplicationGuiTest : public testing::MainWindowTest {
 protected:
  ~DesktopApplicationGuiTest() override { set_prefer_dark(false); }

  static void set_prefer_dark(bool dark) {
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark, nullptr);
  }

  // The page's pixel at the centre of the view, as "#rrggbb".
  std::string centre_pixel() {
    struct State {
      bool done = false;
      std::string out;
    } state;
    webkit_web_view_get_snapshot(
        main_view(), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
          auto* s = static_cast<State*>(data);
          cairo_surface_t* surface =
              webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
          if (surface != nullptr) {
            cairo_surface_flush(surface);
            int w = cairo_image_surface_get_width(surface);
            int h = cairo_image_surface_get_height(surface);
            int stride = cairo_image_surface_get_stride(surface);
            const unsigned char* row = cairo_image_surface_get_data(surface) + (h / 2) * stride;
            uint32_t px = *reinterpret_cast<const uint32_t*>(row + (w / 2) * 4);
            s->out =
                fmt::format("#{:02x}{:02x}{:02x}", (px >> 16) & 255, (px >> 8) & 255, px & 255);
            cairo_surface_destroy(surface);
          }
          s->done = true;
        },
        &state);
    loop_.run_until([&] { return state.done; }, 10000);
    return state.out;
  }
};

TEST_F(DesktopApplicationGuiTest, MainWindowFollowsTheConfiguration) {
  ASSERT_TRUE(application_->open_main_window().ok());
  // Read before the page loads: once its account view is up, the page sets
  // the background of its own theme.
  GdkRGBA background;
  webkit_web_view_get_background_color(main_view(), &background);
  EXPECT_EQ(std::lround(background.red * 255), 17);
  EXPECT_EQ(std::lround(background.green * 255), 17);
  EXPECT_EQ(std::lround(background.blue * 255), 19);
  wait_loaded();
  GtkWindow* window = application_->shell().gtk_window("main");
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(loop_.run_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }, 5000));
  EXPECT_STREQ(gtk_window_get_title(window), "Ravo");
  int width = 0, height = 0;
  gtk_window_get_size(window, &width, &height);
  EXPECT_EQ(width, 1200);
  EXPECT_EQ(height, 800);
  // The minimum size is a hint for the window manager.
  auto hints = testing::run_binary(
      {"xprop", "-id",
       std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(window)))),
       "WM_NORMAL_HINTS"});
  ASSERT_TRUE(hints.ok()) << hints.error();
  EXPECT_NE(hints->out.find("program specified minimum size: 420 by 600"), std::string::npos)
      << hints->out;
  // The embedded boot document, with the shell's object for this window.
  EXPECT_EQ(eval("return [location.href, document.title, window.__RAVO_SHELL__.label, "
                 "window.__RAVO_SHELL__.version];"),
            R"(["ravo://localhost/index.html","Ravo","main",")" RAVO_PROGRAM_VERSION R"("])");
}

TEST_F(DesktopApplicationGuiTest, BridgeCallsReachTheRouterAndTheDispatcher) {
  open_main();
  EXPECT_EQ(call("plugin:app|version", "{}"), R"([200,"\")" RAVO_PROGRAM_VERSION R"(\""])");
  EXPECT_EQ(call("plugin:app|name", "{}"), R"([200,"\"Ravo\""])");
  EXPECT_EQ(call("plugin:webview|get_all_webviews", "{}"),
            R"([200,"[{\"label\":\"main\",\"windowLabel\":\"main\"}]"])");
  EXPECT_EQ(call("plugin:window|is_always_on_top", R"({"label":"main"})"), R"([200,"false"])");
  EXPECT_EQ(call("plugin:nosuch|x", "{}"), R"([400,"\"plugin nosuch not found\""])");
  EXPECT_EQ(call("plugin:image|from_path", R"({"path":"/etc/passwd"})"),
            R"([400,"\"image|from_path is not supported on this platform\""])");
  EXPECT_EQ(call("nosuch", "{}"), R"([400,"\"Command nosuch not found\""])");

  // A window outside every label pattern still reaches the program's
  // commands, but none of the framework's granted ones.
  EXPECT_EQ(call("plugin:webview|create_webview_window",
                 R"({"options":{"label":"foo","url":"index.html"}})"),
            R"([200,"null"])");
  WebKitWebView* foo = application_->shell().web_view("foo");
  ASSERT_NE(foo, nullptr);
  ASSERT_TRUE(loop_.run_until([&] { return !webkit_web_view_is_loading(foo); }, 20000));
  // (Whatever the command answers now, it answers both windows alike.)
  std::string from_main = call("tray_panel_model", "{}");
  EXPECT_EQ(from_main.find("not allowed"), std::string::npos) << from_main;
  EXPECT_EQ(call("tray_panel_model", "{}", "foo"), from_main);
  EXPECT_EQ(call("plugin:window|show", R"({"label":"foo"})", "foo"),
            R"([400,"\"Command window|show not allowed by ACL\""])");
}

TEST_F(DesktopApplicationGuiTest, WebviewZoomScalesTheWholePage) {
  open_main();
  int plain = std::atoi(eval("return document.documentElement.clientWidth;").c_str());
  ASSERT_GT(plain, 0);
  EXPECT_EQ(call("plugin:webview|set_webview_zoom", R"({"label":"main","value":1.2})"),
            R"([200,"null"])");
  // Full-page zoom: the layout viewport narrows by the factor. The page
  // restores its own stored zoom when it starts, and on a loaded machine
  // that call can land after the one above: whichever comes last wins, so
  // the factor is set again until the layout follows it.
  int zoomed = plain;
  loop_.run_until(
      [&] {
        zoomed = std::atoi(eval("return document.documentElement.clientWidth;").c_str());
        if (zoomed < plain) return true;
        call("plugin:webview|set_webview_zoom", R"({"label":"main","value":1.2})");
        return false;
      },
      20000);
  EXPECT_NEAR(zoomed, plain / 1.2, 2.0);
  EXPECT_EQ(call("plugin:webview|set_webview_zoom", R"({"label":"main","value":1})"),
            R"([200,"null"])");
}

TEST_F(DesktopApplicationGuiTest, BootColourFollowsTheStoredThemeThenTheSystem) {
  open_main();
  if (eval("return document.getElementById('ravo-boot-bg') !== null;") != "true")
    GTEST_SKIP() << "the embedded table is the test fixture, not the web build";
  struct Case {
    bool system_dark;
    const char* stored;  // nullptr: nothing stored
    const char* pixel;
  };
  const Case cases[] = {
      {false, nullptr, "#f6f7f9"}, {true, nullptr, "#111113"},  {true, "light", "#f6f7f9"},
      {false, "dark", "#111113"},  {true, "system", "#111113"}, {false, "bogus", "#f6f7f9"},
  };
  for (const Case& c : cases) {
    set_prefer_dark(c.system_dark);
    eval(c.stored ? std::string("localStorage.setItem('theme_mode_v1', '") + c.stored + "');"
                  : std::string("localStorage.removeItem('theme_mode_v1');"));
    webkit_web_view_reload(main_view());
    wait_loaded();
    // The interface draws its own screens over the boot colour: hide them
    // to read what the document paints before they come.
    eval("document.getElementById('root').style.visibility = 'hidden';"
         "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));");
    EXPECT_EQ(centre_pixel(), c.pixel) << "system " << (c.system_dark ? "dark" : "light")
                                       << ", stored " << (c.stored ? c.stored : "nothing");
  }
}

// The tray icon's left release as the tray backend reports it: the icon at
// (1000, 0), 24 by 22 physical pixels.
platform::TrayIconEvent left_release() {
  platform::TrayIconEvent event;
  event.icon_position = platform::PhysicalPosition{1000, 0};
  event.icon_size = platform::PhysicalSize{24, 22};
  return event;
}

TEST_F(DesktopApplicationGuiTest, TrayPanelOpensBesideTheIconAndHidesWhenLeft) {
  open_main();
  gtkp::GtkShell& shell = application_->shell();
  on_tray_icon_event(application_->app(), left_release());
  GtkWindow* panel = shell.gtk_window(kTrayPanelLabel);
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(loop_.run_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(panel)); }, 5000));
  loop_.run_until([] { return false; }, 100);
  // Centred under the icon, 8 pixels below it, in physical pixels: 300 by
  // 420 logical at scale 1, 600 by 840 at scale 2 (on a 2880 by 1800 screen).
  int scale = gtk_widget_get_scale_factor(GTK_WIDGET(panel));
  XGeometry at = x_geometry(panel);
  if (scale == 2) {
    EXPECT_EQ(at.x, 712);
    EXPECT_EQ(at.width, 600);
    EXPECT_EQ(at.height, 840);
  } else {
    ASSERT_EQ(scale, 1);
    EXPECT_EQ(at.x, 862);
    EXPECT_EQ(at.width, 300);
    EXPECT_EQ(at.height, 420);
  }
  EXPECT_EQ(at.y, 30);
  EXPECT_FALSE(gtk_window_get_decorated(panel));
  EXPECT_FALSE(gtk_window_get_resizable(panel));
  ASSERT_TRUE(loop_.run_until([&] { return gtk_window_has_toplevel_focus(panel); }, 5000));

  // Presenting the main window takes the focus, which hides the panel.
  ASSERT_TRUE(shell.focus("main").ok());
  EXPECT_TRUE(loop_.run_until([&] { return !gtk_widget_get_visible(GTK_WIDGET(panel)); }, 5000));
  EXPECT_TRUE(shell.exists(kTrayPanelLabel));  // hidden, still open
  // The next release shows it again, and the one after hides it.
  on_tray_icon_event(application_->app(), left_release());
  EXPECT_TRUE(loop_.run_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(panel)); }, 5000));
  on_tray_icon_event(application_->app(), left_release());
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(panel)));
}

// Labels of the exported tray menu's top level as a host reads them,
// separators as "<separator>", and the dbusmenu id of each.
void read_tray_layout(gtkp::testing::FakeDesktopBus& bus, const std::string& owner,
                      std::vector<std::string>& labels, std::vector<gint32>& ids) {
  std::string error;
  GVariant* layout = bus.call(owner, "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                              g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)),
                              error);
  ASSERT_NE(layout, nullptr) << error;
  GVariant* root = g_variant_get_child_value(layout, 1);
  GVariant* children = g_variant_get_child_value(root, 2);
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    GVariant* boxed = g_variant_get_child_value(children, i);
    GVariant* child = g_variant_get_variant(boxed);
    gint32 id = 0;
    g_variant_get_child(child, 0, "i", &id);
    GVariant* props = g_variant_get_child_value(child, 1);
    const gchar* text = nullptr;
    const gchar* type = nullptr;
    if (g_variant_lookup(props, "label", "&s", &text)) {
      labels.emplace_back(text);
    } else if (g_variant_lookup(props, "type", "&s", &type)) {
      labels.push_back(std::string("<") + type + ">");
    }
    ids.push_back(id);
    g_variant_unref(props);
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
  g_variant_unref(children);
  g_variant_unref(root);
  g_variant_unref(layout);
}

// Run by DesktopApplicationTrayGuiTest on a session bus of its own: the
// status area's name is one per bus, and other tests claim it too.
TEST_F(DesktopApplicationGuiTest, DISABLED_TrayMenuThroughTheBridgeAndQuit) {
  gtkp::testing::FakeDesktopBus watcher;
  ASSERT_EQ(watcher.error(), "");
  ASSERT_TRUE(watcher.serve_watcher());
  watcher.set_host_registered(true);
  open_main();
  ASSERT_TRUE(loop_.run_until([&] { return !watcher.registered_items().empty(); }, 10000));
  const std::string owner = watcher.owner_of(watcher.registered_items()[0]);
  ASSERT_FALSE(owner.empty());

  EXPECT_EQ(call("tray_update", R"({"total":7,"items":[{"alias":"a_b","count":3}]})"),
            R"([200,"null"])");
  std::vector<std::string> labels;
  std::vector<gint32> ids;
  // The layout follows the update once the page's call has been answered.
  ASSERT_NO_FATAL_FAILURE(read_tray_layout(watcher, owner, labels, ids));
  EXPECT_EQ(labels, (std::vector<std::string>{"3  a__b", "<separator>", "打开 Ravo", "退出"}));
  ASSERT_EQ(ids.size(), 4u);

  // Choosing "退出" ends the event loop with status 0; 99 if it never does.
  guint guard = g_timeout_add_seconds(
      10,
      [](gpointer) -> gboolean {
        (void)loop_.request_exit(99);
        return G_SOURCE_REMOVE;
      },
      nullptr);
  g_dbus_connection_call(watcher.connection(), owner.c_str(), "/MenuBar", "com.canonical.dbusmenu",
                         "Event",
                         g_variant_new("(isvu)", ids[3], "clicked", g_variant_new_int32(0), 0u),
                         nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr, nullptr);
  EXPECT_EQ(loop_.run(), 0);
  g_source_remove(guard);
}

TEST(DesktopApplicationTrayGuiTest, TrayMenuThroughTheBridgeAndQuit) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  auto run = testing::run_binary(
      {"dbus-run-session", "--", self,
       "--gtest_filter=DesktopApplicationGuiTest.DISABLED_TrayMenuThroughTheBridgeAndQuit",
       "--gtest_also_run_disabled_tests"});
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run->exit_code(), 0) << run->out << run->err;
  EXPECT_NE(run->out.find("[  PASSED  ] 1 test"), std::string::npos) << run->out;
}

// The same, on a screen of its own at GDK_SCALE=2: a child run of the test
// above under a private 2880 by 1800 Xvfb.
TEST(DesktopApplicationScaledGuiTest, TrayPanelPlacementAtScaleTwo) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  std::string fd = std::to_string(ready[1]);
  std::vector<std::string> xvfb = {"Xvfb", "-displayfd",   fd,          "-screen",
                                   "0",    "2880x1800x24", "-nolisten", "tcp"};
  std::vector<char*> argv;
  for (std::string& a : xvfb) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, ready[0]);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t server = -1;
  int spawned = posix_spawnp(&server, "Xvfb", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(ready[1]);
  ASSERT_EQ(spawned, 0) << "Xvfb not started";
  std::string display;
  char c;
  while (read(ready[0], &c, 1) == 1 && c != '\n') display.push_back(c);
  close(ready[0]);
  ASSERT_FALSE(display.empty()) << "Xvfb gave no display";

  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view entry(*e);
    if (entry.starts_with("DISPLAY=") || entry.starts_with("GDK_SCALE=") ||
        entry.starts_with("XAUTHORITY="))
      continue;
    env.emplace_back(entry);
  }
  env.push_back("DISPLAY=:" + display);
  env.push_back("GDK_SCALE=2");
  auto run = testing::run_binary(
      {"/proc/self/exe",
       "--gtest_filter=DesktopApplicationGuiTest.TrayPanelOpensBesideTheIconAndHidesWhenLeft"},
      env, std::string(RAVO_BIN_DIR "/ravo_app_gui_tests"));
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run->exit_code(), 0) << run->out;
  EXPECT_NE(run->out.find("[  PASSED  ] 1 test"), std::string::npos) << run->out;
}

}  // namespace
}  // namespace ravo

#endif
