// The interface's windows in the real program on a real display (Xvfb): each
// window family opened, found and brought forward from a page through the
// bridge and the permission table, a second window under one label refused,
// the monitor a window reads to place itself, and a stage text that must stay
// on screen while a start blocks the main loop.
#include "app/desktop_application.h"

#if RAVO_WITH_GUI

#include <gtest/gtest.h>
// After gtest: Xlib defines None.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/isolated_child_test_support.h"
#include "app/main_window_test_fixture.h"
#include "testing/run_binary.h"
#include "testing/scoped_env.h"

namespace ravo {
namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

// [status, body text] as MainWindowTest::call answers, read back.
Json call_answer(const std::string& answer) {
  Json parsed = Json::parse(answer, nullptr, false);
  if (!parsed.is_array() || parsed.size() != 2) return Json{0, answer};
  return parsed;
}

std::string x_window_id(GtkWindow* window) {
  return std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(window))));
}

// The colour at the centre of an X window as the X server holds it now
// ("FF00FF"), read by another process: it sees the screen even while this
// process's main loop cannot draw.
std::string x_centre_colour(const std::string& xid) {
  auto run =
      testing::run_binary({"import", "-window", xid, "-depth", "8", "-gravity", "center", "-crop",
                           "1x1+0+0", "+repage", "-format", "%[hex:u.p{0,0}]", "info:"});
  if (!run.ok() || run->exit_code() != 0) return "";
  return run->out;
}

// The root window's size from the X server, not from GDK.
std::pair<int, int> x_root_size() {
  auto info = testing::run_binary({"xwininfo", "-root"});
  if (!info.ok()) return {-1, -1};
  auto field = [&](const char* name) {
    std::size_t at = info->out.find(name);
    return at == std::string::npos ? -1 : std::atoi(info->out.c_str() + at + std::strlen(name));
  };
  return {field("Width:"), field("Height:")};
}

class WindowFamiliesGuiTest : public testing::MainWindowTest {
 protected:
  GtkWindow* window(const std::string& label) { return application_->shell().gtk_window(label); }

  bool wait_focused(const std::string& label) {
    return loop_.run_until(
        [&] { return window(label) != nullptr && gtk_window_has_toplevel_focus(window(label)); },
        5000);
  }
};

// Labels as the interface's openers make them (a family name and a hash of
// the window's key); the families that may be minimised are brought back
// first, as the openers do.
struct Family {
  const char* label;
  const char* url;
  bool unminimize;
};
constexpr Family kFamilies[] = {
    {"settings", "/?window=settings", false},
    {"chat-3b1f0a9c", "/?chat=1&profile=p-1", false},
    {"task-5be21d07", "/?taskWindow=1", true},
    {"workspace-77a0e4c1", "/?workspace=1&profile=p-1", false},
    {"daemon-settings-c0ffee12", "/?daemonSettings=1&profile=p-1&network=n-1", true},
    {"image-viewer", "/?imageViewer=1", true},
};

TEST_F(WindowFamiliesGuiTest, EachFamilyOpensByLabelIsFoundAndTakesTheFocus) {
  open_main();
  std::vector<std::string> labels = {"main"};
  for (const Family& f : kFamilies) {
    SCOPED_TRACE(f.label);
    const std::string options = Json{
        {"options",
         {{"label", f.label},
          {"url", f.url},
          {"title", std::string(f.label) + " · Ravo"},
          {"width", 640},
          {"height", 480},
          {"center", true}}}}.dump();
    ASSERT_EQ(call("plugin:webview|create_webview_window", options), R"([200,"null"])");
    labels.push_back(f.label);
    WebKitWebView* view = application_->shell().web_view(f.label);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(loop_.run_until([&] { return !webkit_web_view_is_loading(view); }, 20000));

    // Found the way an opener looks before it creates.
    Json found = Json::parse(
        call_answer(call("plugin:webview|get_all_webviews", "{}"))[1].get<std::string>(), nullptr,
        false);
    Json expected = Json::array();
    for (const std::string& l : labels) expected.push_back({{"label", l}, {"windowLabel", l}});
    EXPECT_EQ(found, expected);

    // The label is one the permission table grants: the window's own page
    // reaches the window calls (a label outside it gets "not allowed by ACL").
    const std::string self = Json{{"label", f.label}}.dump();
    EXPECT_EQ(call("plugin:window|is_visible", self, f.label), R"([200,"true"])");

    // Brought forward from the main window as the openers do it.
    ASSERT_TRUE(application_->shell().focus("main").ok());
    ASSERT_TRUE(wait_focused("main"));
    if (f.unminimize) {
      EXPECT_EQ(call("plugin:window|unminimize", self), R"([200,"null"])");
    }
    EXPECT_EQ(call("plugin:window|show", self), R"([200,"null"])");
    EXPECT_EQ(call("plugin:window|set_focus", self), R"([200,"null"])");
    EXPECT_TRUE(wait_focused(f.label));

    // Two fast opens race past the lookup: the second create is refused
    // with the text the openers take for "exists", and nothing is replaced.
    EXPECT_EQ(call("plugin:webview|create_webview_window", options),
              std::string(R"([400,"\"window label `)") + f.label + R"(` already exists\""])");
    EXPECT_EQ(application_->shell().web_view(f.label), view);
  }
  EXPECT_EQ(application_->shell().labels(), labels);
}

TEST_F(WindowFamiliesGuiTest, CurrentMonitorAnswersTheScreenAndItsScale) {
  open_main();
  Json scale = call_answer(call("plugin:window|scale_factor", R"({"label":"main"})"));
  ASSERT_EQ(scale[0], 200) << scale;
  Json monitor = call_answer(call("plugin:window|current_monitor", R"({"label":"main"})"));
  ASSERT_EQ(monitor[0], 200) << monitor;
  Json m = Json::parse(monitor[1].get<std::string>(), nullptr, false);
  ASSERT_TRUE(m.is_object()) << monitor;
  EXPECT_EQ(m["scaleFactor"], Json::parse(scale[1].get<std::string>()));
  if (std::getenv("GDK_SCALE") == nullptr) {
    EXPECT_EQ(m["scaleFactor"], 1);
  }
  // Physical pixels: the whole X screen (one monitor under Xvfb) and, with
  // no window manager to reserve panels, a work area equal to it.
  auto [width, height] = x_root_size();
  const Json whole = {{"position", {{"x", 0}, {"y", 0}}},
                      {"size", {{"width", width}, {"height", height}}}};
  EXPECT_EQ(m["position"], whole["position"]);
  EXPECT_EQ(m["size"], whole["size"]);
  EXPECT_EQ(m["workArea"], whole);
}

// Run by the case below in its child, with a keyring and a home of its own.
TEST_F(WindowFamiliesGuiTest, DISABLED_StagePaintedBeforeAStartStaysWhileItBlocks) {
  open_main();
  GtkWindow* main = window("main");
  ASSERT_TRUE(loop_.run_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(main)); }, 5000));
  const std::string xid = x_window_id(main);
  const std::string log = std::string(std::getenv("HOME")) +
                          "/.ravo/app/local-hub/logs/tessiva.log";

  // A heartbeat of the main loop: it stands still while a command blocks it.
  static std::atomic<int> beats{0};
  guint heartbeat = g_timeout_add(
      20,
      [](gpointer) -> gboolean {
        ++beats;
        return G_SOURCE_CONTINUE;
      },
      nullptr);

  // Once the Hub's log exists the start has spawned the Hub and waits for it
  // (at least the READY_AFTER_MS its knob gives): the screen is read then.
  struct Seen {
    std::string colour;
    bool loop_stood_still = false;
    long long read_at_ms = 0;
  } seen;
  std::thread reader([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(log) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const int before = beats.load();
    seen.colour = x_centre_colour(xid);
    seen.loop_stood_still = beats.load() == before;
    seen.read_at_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  });

  // The first-run screen's order: the stage text on screen (two frames),
  // then the call that holds the main thread until the Hub answers.
  std::string answer =
      eval("const stage = document.createElement('div');"
           "stage.style.cssText = 'position:fixed;inset:0;z-index:2147483647;background:#ff00ff;"
           "color:#ffffff;font:32px sans-serif;display:flex;align-items:flex-start;"
           "justify-content:center';"
           "stage.textContent = '正在启动本地服务…';"
           "document.body.append(stage);"
           "await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(() => r())));"
           "const r = await fetch(location.origin + '/__ipc/start_local_hub', {method: 'POST', "
           "headers: {'Content-Type': 'application/json', 'X-Ravo-Token': "
           "window.__RAVO_SHELL__.token}, body: '{}'});"
           "return [r.status, Date.now()];");
  reader.join();
  g_source_remove(heartbeat);
  Json done = Json::parse(answer, nullptr, false);
  // The local Hub outlives the program: stop it before the home goes.
  EXPECT_EQ(call("stop_local_hub", "{}").rfind("[200,", 0), 0u);
  ASSERT_TRUE(done.is_array()) << answer;
  EXPECT_EQ(done[0], 200) << answer;
  EXPECT_TRUE(seen.loop_stood_still) << "the screen was read while the main loop ran";
  EXPECT_LT(seen.read_at_ms, done[1].get<long long>()) << "the screen was read after the start";
  EXPECT_EQ(seen.colour, "FF00FF") << "the stage painted before the start was not on screen";
}

TEST(WindowStageGuiTest, StagePaintedBeforeAStartStaysWhileItBlocks) {
  auto run = testing::run_case_in_isolated_child(
      "WindowFamiliesGuiTest.DISABLED_StagePaintedBeforeAStartStaysWhileItBlocks",
      {"TESSIVA_STANDIN_READY_AFTER_MS=1500"});
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run->exit_code(), 0) << run->out << run->err;
  EXPECT_NE(run->out.find("[  PASSED  ] 1 test"), std::string::npos) << run->out << run->err;
}

}  // namespace
}  // namespace ravo

#endif
