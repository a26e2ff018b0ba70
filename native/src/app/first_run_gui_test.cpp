// The program as `make run` starts it, on a real display: the application's
// own run function (what main calls) with the product's embedded interface,
// the environment of the Makefile's run target, and the stand-in tessiva
// beside the executable as the local Hub. From the first-run screen the
// local workspace path must reach the agents screen, or the daemon picker
// when the daemon installation cannot run offline, with the local Hub up.
#include "app/application_run.h"

#if RAVO_WITH_GUI

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "app/isolated_child_test_support.h"

namespace ravo {
namespace {

using Clock = std::chrono::steady_clock;

WebKitWebView* find_web_view(GtkWidget* widget) {
  if (WEBKIT_IS_WEB_VIEW(widget)) return WEBKIT_WEB_VIEW(widget);
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  WebKitWebView* found = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* c = children; c != nullptr && found == nullptr; c = c->next)
    found = find_web_view(GTK_WIDGET(c->data));
  g_list_free(children);
  return found;
}

// The main window's page, found as a user sees it: the window titled Ravo.
WebKitWebView* main_page() {
  WebKitWebView* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w != nullptr && found == nullptr; w = w->next) {
    const char* title = gtk_window_get_title(GTK_WINDOW(w->data));
    if (title != nullptr && std::string_view(title) == "Ravo")
      found = find_web_view(GTK_WIDGET(w->data));
  }
  g_list_free(windows);
  return found;
}

// Drives the page from the main loop the program runs, one step per tick:
// every script call is asynchronous, so the loop is never held here.
class FirstRunDriver {
 public:
  static gboolean tick(gpointer self) { return static_cast<FirstRunDriver*>(self)->step(); }

 private:
  enum class Stage { find_page, wait_entry, wait_screen, check_hub, stop_hub };

  gboolean step() {
    if (busy_) return G_SOURCE_CONTINUE;
    if (Clock::now() > deadline_) {
      fail(stage_ == Stage::wait_entry ? "no [data-testid=\"entry-local\"] on the first screen"
           : stage_ == Stage::wait_screen
               ? "neither [data-screen=\"agents\"] nor [data-screen=\"picker\"] after the click"
               : "the page gave no answer in time");
      return G_SOURCE_CONTINUE;
    }
    switch (stage_) {
      case Stage::find_page:
        view_ = main_page();
        if (view_ != nullptr && !webkit_web_view_is_loading(view_))
          next(Stage::wait_entry, std::chrono::seconds(20));
        break;
      case Stage::wait_entry:
        run("const e = document.querySelector('[data-testid=\"entry-local\"]');"
            "if (!e) return false; e.click(); return true;",
            [this](const std::string& out) {
              if (out == "true") next(Stage::wait_screen, std::chrono::seconds(120));
            });
        break;
      case Stage::wait_screen:
        run("const s = document.querySelector('[data-screen=\"agents\"],[data-screen=\"picker\"]');"
            "return s ? s.dataset.screen : null;",
            [this](const std::string& out) {
              if (out == "\"agents\"" || out == "\"picker\"") {
                screen_ = out.substr(1, out.size() - 2);
                next(Stage::check_hub, std::chrono::seconds(10));
              }
            });
        break;
      case Stage::check_hub:
        // The command answers the record as a JSON string.
        run(bridge_call("local_hub_status",
                        "const t = await r.text(); if (r.status !== 200) return t;"
                        "return JSON.parse(JSON.parse(t)).state;"),
            [this](const std::string& out) {
              hub_ok_ = out == "\"running\"";
              hub_answer_ = out;
              next(Stage::stop_hub, std::chrono::seconds(30));
            });
        break;
      case Stage::stop_hub:
        // The local Hub outlives the program: stop it before the home goes.
        run(bridge_call("stop_local_hub"), [this](const std::string&) {
          if (!hub_ok_) return finish(1, "local_hub_status answered " + hub_answer_);
          finish(0, "reached " + screen_ + " with the local Hub running");
        });
        break;
    }
    return G_SOURCE_CONTINUE;
  }

  // A bridge call the way the interface makes it; `answer` reads `r`.
  static std::string bridge_call(const std::string& command,
                                 const std::string& answer = "return r.status;") {
    return "const r = await fetch(location.origin + '/__ipc/" + command +
           "', {method: 'POST', headers: {'Content-Type': 'application/json', 'X-Ravo-Token': "
           "window.__RAVO_SHELL__.token}, body: '{}'});" +
           answer;
  }

  void next(Stage stage, Clock::duration bound) {
    stage_ = stage;
    deadline_ = Clock::now() + bound;
  }

  void run(const std::string& body, std::function<void(const std::string&)> then) {
    busy_ = true;
    then_ = std::move(then);
    webkit_web_view_call_async_javascript_function(
        view_, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* self = static_cast<FirstRunDriver*>(data);
          GError* error = nullptr;
          JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
              WEBKIT_WEB_VIEW(source), result, &error);
          std::string out;
          if (error != nullptr) {
            out = std::string("!") + error->message;
            g_error_free(error);
          } else {
            char* json = jsc_value_to_json(value, 0);
            out = json != nullptr ? json : "undefined";
            g_free(json);
            g_object_unref(value);
          }
          self->busy_ = false;
          self->then_(out);
        },
        this);
  }

  // Whatever failed, the Hub the click may have started is stopped first.
  void fail(const std::string& why) {
    if (view_ == nullptr || stage_ == Stage::stop_hub) return finish(1, why);
    stage_ = Stage::stop_hub;
    deadline_ = Clock::now() + std::chrono::seconds(30);
    run(bridge_call("stop_local_hub"), [why](const std::string&) { finish(1, why); });
  }

  [[noreturn]] static void finish(int code, const std::string& line) {
    std::printf("first run: %s\n", line.c_str());
    std::fflush(nullptr);
    _exit(code);
  }

  Stage stage_ = Stage::find_page;
  Clock::time_point deadline_ = Clock::now() + std::chrono::seconds(20);
  bool busy_ = false;
  std::function<void(const std::string&)> then_;
  WebKitWebView* view_ = nullptr;
  std::string screen_;
  bool hub_ok_ = false;
  std::string hub_answer_;
};

// Run by the case below in its child. The program's run ends the process;
// the driver ends it sooner, with its verdict on standard output.
TEST(FirstRunGui, DISABLED_TheProgramFromItsFirstScreen) {
  static FirstRunDriver driver;
  g_timeout_add(50, &FirstRunDriver::tick, &driver);
  char name[] = "quillora-desktop";
  char* argv[] = {name, nullptr};
  run_app(1, argv);
}

TEST(FirstRunGui, LocalWorkspaceReachesAgentsWithTheLocalHub) {
  // The Makefile's run target under Xvfb: the X backend, no compositing.
  auto run =
      testing::run_case_in_isolated_child("FirstRunGui.DISABLED_TheProgramFromItsFirstScreen",
                                          {"GDK_BACKEND=x11", "WEBKIT_DISABLE_COMPOSITING_MODE=1"});
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run->exit_code(), 0) << run->out << run->err;
  EXPECT_NE(run->out.find("first run: reached "), std::string::npos) << run->out << run->err;
}

}  // namespace
}  // namespace ravo

#endif
