// The application as the program assembles it, with the embedded interface,
// for GUI tests that drive its main window the way the interface's own code
// does: script in the page, calls through the bridge.
#pragma once

#if RAVO_WITH_GUI

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "app/app_config.h"
#include "app/desktop_application.h"
#include "platform/gtk/asset_table.h"
#include "platform/gtk/gtk_main_loop.h"
#include "platform/gtk/page_function_test_support.h"
#include "testing/temp_dir.h"

namespace ravo::testing {

class MainWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }

  MainWindowTest() {
    platform::gtk::ShellOptions options;
    options.assets = &assets::web_assets();
    options.data_directory = (dir_ / "data").string();
    options.cache_directory = (dir_ / "cache").string();
    options.app_version = std::string(kAppConfig.version);
    application_ = std::make_unique<DesktopApplication>(loop_, options);
    application_->shell().set_on_last_window_closed([] {});
  }

  WebKitWebView* main_view() { return application_->shell().web_view("main"); }

  void open_main() {
    ASSERT_TRUE(application_->open_main_window().ok());
    wait_loaded();
  }

  void wait_loaded() {
    ASSERT_TRUE(loop_.run_until([&] { return !webkit_web_view_is_loading(main_view()); }, 20000));
  }

  // Runs `body` as an async function in the window's page; its result as
  // JSON text, or "!" + the message when it throws.
  std::string eval(const std::string& body, const std::string& label = "main") {
    return platform::gtk::run_page_function(loop_, application_->shell().web_view(label), body);
  }

  // A bridge call the way the interface makes it; [status, body text].
  std::string call(const std::string& name, const std::string& args_json,
                   const std::string& label = "main") {
    return eval("const r = await fetch(location.origin + '/__ipc/' + encodeURIComponent('" + name +
                    "'), {method: 'POST', headers: {'Content-Type': 'application/json', "
                    "'X-Ravo-Token': window.__RAVO_SHELL__.token}, body: '" +
                    args_json + "'}); return [r.status, await r.text()];",
                label);
  }

  TempDir dir_;
  static inline platform::gtk::GtkMainLoop& loop_ = *new platform::gtk::GtkMainLoop;
  std::unique_ptr<DesktopApplication> application_;
};

}  // namespace ravo::testing

#endif
