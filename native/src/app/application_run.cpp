#include "app/application_run.h"

#include <stdio.h>
#include <unistd.h>

#if RAVO_WITH_GUI
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/app_config.h"
#include "app/context_thread.h"
#include "app/desktop_application.h"
#include "app/framework_services.h"
#include "app/webkit_render_env.h"
#include "desktop/tray_commands.h"
#include "platform/gtk/asset_table.h"
#include "platform/gtk/child_display.h"
#include "platform/gtk/gtk_main_loop.h"
#include "platform/gtk/portal_color_scheme.h"
#include "platform/gtk/session_instance.h"
#include "updater/relaunch.h"
#endif

namespace ravo {

#if RAVO_WITH_GUI
namespace {

namespace gtkp = platform::gtk;

[[noreturn]] void exit_now(int code) {
  // Not exit(): static destructors would join pool threads that may be
  // blocked; the event loop's end is the process's end.
  fflush(nullptr);
  _exit(code);
}

void fatal_run_error(const std::string& cause) {
  std::string line = "error while running the application: " + cause + "\n";
  (void)fwrite(line.data(), 1, line.size(), stderr);
  exit_now(101);
}

// The default window icon: a 32 by 32 ring in the boot colour's contrast.
void set_default_icon() {
  static guchar pixels[32 * 32 * 4];
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      double d = std::hypot(x + 0.5 - 16.0, y + 0.5 - 16.0);
      double a = std::max(0.0, std::min(1.0, 1.0 - std::abs(d - 10.0) / 3.5));
      guchar* p = pixels + (y * 32 + x) * 4;
      p[0] = 0xf6, p[1] = 0xf7, p[2] = 0xf9, p[3] = static_cast<guchar>(std::lround(a * 255));
    }
  }
  GdkPixbuf* icon = gdk_pixbuf_new_from_data(pixels, GDK_COLORSPACE_RGB, TRUE, 8, 32, 32, 32 * 4,
                                             nullptr, nullptr);
  gtk_window_set_default_icon(icon);
  g_object_unref(icon);
}

}  // namespace

int run_app(int argc, char** argv) {
  // Before any thread or WebKit process: setenv is not thread-safe.
  std::vector<std::string> injected_env = set_webkit_render_variables();
  gdk_set_allowed_backends("x11,wayland");
  g_set_prgname(std::string(kAppConfig.identifier).c_str());
  g_set_application_name(std::string(kAppConfig.product_name).c_str());

  // The framework services in their order; each is configured by the
  // permission table and starts nothing now. (The shell's managed state, the
  // tray model, is part of the application built below.)
  for (std::string_view service : kFrameworkServices) (void)service;

  const assets::AssetTable* assets = nullptr;
  int built = build_on_context_thread([&] { assets = &assets::web_assets(); });
  if (built != 0) exit_now(built);

  if (!gtk_init_check(&argc, &argv)) fatal_run_error("cannot open display");
  // No thread of ours runs yet (only a parked one of JavaScriptCore's), and
  // WebKit has spawned nothing.
  gtkp::hand_display_to_children();

  // One program per user session, before anything is read or written: a
  // later launch shows this one's main window and ends with 0.
  static gtkp::SessionInstance instance;
  static platform::WindowManager* windows = nullptr;
  auto claimed = instance.claim(kAppConfig.identifier, [](const std::string& startup_id) {
    if (windows == nullptr) return;
    if (!startup_id.empty())
      (void)windows->set_startup_id(kAppConfig.main_window.label, startup_id);
    desktop::show_main_window(*windows);
  });
  if (!claimed.ok()) {
    std::string line = "[app] running without the session's single instance: " + claimed.error() +
                       "\n";
    (void)fwrite(line.data(), 1, line.size(), stderr);
  } else if (*claimed == gtkp::SessionInstance::Role::kForwarded) {
    exit_now(0);
  }

  static gtkp::GtkMainLoop loop;
  gtkp::ShellOptions options;
  options.assets = assets;
  std::string webview_dir = std::string("/") + std::string(kAppConfig.identifier) + "/webview";
  options.data_directory = g_get_user_data_dir() + webview_dir;
  options.cache_directory = g_get_user_cache_dir() + webview_dir;
  options.app_version = std::string(kAppConfig.version);
#ifndef NDEBUG
  options.developer_extras = true;
#endif
  const char* bench = g_getenv("RAVO_BENCH_FIRST_PAINT");
  options.bench_first_paint = bench != nullptr && std::string_view(bench) == "1";
  static DesktopApplication application(loop, options, std::move(injected_env));
  windows = &application.shell();
  set_default_icon();
  auto opened = application.open_main_window();
  if (!opened.ok()) fatal_run_error(opened.error());
  // Asynchronous, so the first paint never waits for the session bus.
  gtkp::follow_portal_color_scheme();

  int code = loop.run();
  // A relaunch the page asked for starts once the windows are gone, and
  // must find the session's name free.
  instance.release();
  if (code == 0) code = updater::run_requested_relaunch();
  exit_now(code);
}

#else

int run_app(int argc, char** argv) {
  ::fprintf(stderr, "[app] quillora-desktop was built without a window host\n");
  return 0;
}

#endif

}  // namespace ravo
