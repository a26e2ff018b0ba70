// The webview host in a real display (Xvfb): pages from the embedded table,
// the bridge and its refusals, the policy, events and windows.
#include "platform/gtk/gtk_shell.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <thread>

#include "common/json/dom.h"
#include "platform/api/event_emitter.h"
#include "platform/gtk/gtk_main_loop.h"
#include "platform/gtk/page_function_test_support.h"
#include "testing/temp_dir.h"

namespace ravo::assets {
const AssetTable& gui_fixture_assets();
}

namespace ravo::platform::gtk {
namespace {

using Json = nlohmann::ordered_json;

// A page of another origin, served by a scheme only this test registers.
// When its call has settled it navigates to evil://x/done, which the test
// waits for.
constexpr const char* kEvilPage = R"(<!doctype html><script>
const done = () => { location.href = 'evil://x/done'; };
fetch('ravo://localhost/__ipc/echo', {method: 'POST', headers: {'X-Ravo-Token': 'guess'}, body: '{}'})
  .then(done, done);
</script>)";

class ShellGuiTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }

  ShellGuiTest() {
    ShellOptions options;
    options.assets = &assets::gui_fixture_assets();
    options.data_directory = (dir_ / "data").string();
    options.cache_directory = (dir_ / "cache").string();
    options.app_version = "0.2.764";
    options.mock_capture_devices = true;
    shell_ = std::make_unique<GtkShell>(loop_, options);
    shell_->set_on_last_window_closed([] {});
    webkit_web_context_register_uri_scheme(
        shell_->web_context(), "evil",
        [](WebKitURISchemeRequest* request, gpointer self) {
          auto* test = static_cast<ShellGuiTest*>(self);
          std::string_view path = webkit_uri_scheme_request_get_path(request);
          if (path == "/done") test->evil_done_ = true;
          test->evil_requests_.emplace_back(path);
          finish_scheme_request(request, 200, "text/html; charset=utf-8", kEvilPage);
        },
        this, nullptr);
    shell_->set_hooks(ShellHooks{[this](PageCall call) { on_call(std::move(call)); },
                                 [this](const std::string& url) { opened_.push_back(url); },
                                 [this](const std::string& label) { gone_.push_back(label); },
                                 [this](const std::string& title, const std::string& body) {
                                   notified_.push_back(title + "|" + body);
                                 }});
  }

  void on_call(PageCall call) {
    calls_.push_back(call.name + "@" + call.label);
    if (call.name == "echo") {
      call.reply->finish_ok(call.is_bytes, call.body);
    } else if (call.name == "fail") {
      call.reply->finish_error_text("nope \"quoted\"");
    } else if (call.name == "hold") {
      held_ = call.reply;
    } else if (call.name.starts_with("plugin:")) {
      std::string_view rest = std::string_view(call.name).substr(7);
      std::size_t bar = rest.find('|');
      Json args = Json::parse(call.body, nullptr, false);
      auto result =
          shell_->framework_call(rest.substr(0, bar), rest.substr(bar + 1), call.label, args);
      if (result.ok()) {
        call.reply->finish_ok(false, json::dump_compact(*result));
      } else {
        call.reply->finish_error_text(result.error());
      }
    } else {
      call.reply->finish_error_text("Command " + call.name + " not found");
    }
  }

  void open(const std::string& label, const std::string& url = "index.html") {
    WebWindowSpec spec;
    spec.base.url = url;
    spec.base.title = "Ravo";
    spec.base.size = {400, 300};
    ASSERT_TRUE(shell_->create_window(label, spec).ok());
    WebKitWebView* view = shell_->web_view(label);
    ASSERT_TRUE(loop_.run_until([&] { return !webkit_web_view_is_loading(view); }, 20000));
  }

  // Runs `body` as an async function in the page and answers its result as
  // JSON text ("!" + the message when it throws).
  std::string eval(const std::string& label, const std::string& body) {
    return run_page_function(loop_, shell_->web_view(label), body);
  }

  static std::string call_js(const std::string& name, const std::string& body,
                             const std::string& type = "application/json",
                             const std::string& token = "window.__RAVO_SHELL__.token") {
    return "const r = await fetch(location.origin + '/__ipc/' + encodeURIComponent(" +
           Json(name).dump() + "), {method: 'POST', headers: {'Content-Type': '" + type +
           "', 'X-Ravo-Token': " + token + "}, body: " + body +
           "}); return [r.status, await r.text()];";
  }

  testing::TempDir dir_;
  // One loop for the process: a drain posted by one test may still be queued
  // in GLib when the next begins.
  static inline GtkMainLoop& loop_ = *new GtkMainLoop;
  std::unique_ptr<GtkShell> shell_;
  std::vector<std::string> calls_;
  std::vector<std::string> opened_;
  std::vector<std::string> gone_;      // labels whose document went away
  std::vector<std::string> notified_;  // "title|body" of page notifications
  std::shared_ptr<PageReply> held_;
  bool evil_done_ = false;
  std::vector<std::string> evil_requests_;
};

TEST_F(ShellGuiTest, ServesTheDocumentUnderItsPolicy) {
  open("main");
  EXPECT_EQ(eval("main", "return [location.origin, isSecureContext, document.title, "
                         "document.getElementById('root').textContent];"),
            R"(["ravo://localhost",true,"Ravo","é"])");
  // The hashed inline script and the module ran; nothing unhashed or eval does.
  EXPECT_EQ(eval("main", "await new Promise(r => setTimeout(r, 50)); "
                         "return [window.__bootRan === true, window.__moduleRan === true];"),
            "[true,true]");
  EXPECT_EQ(eval("main",
                 "const s = document.createElement('script'); "
                 "s.textContent = 'window.__injected = 1'; document.head.appendChild(s); "
                 "let evalFailed = false; try { eval('1'); } catch (e) { evalFailed = true; } "
                 "return [window.__injected === undefined, evalFailed];"),
            "[true,true]");
  EXPECT_EQ(eval("main",
                 "return [typeof window.__RAVO_SHELL__.deliver, window.__RAVO_SHELL__.label, "
                 "window.__RAVO_SHELL__.platform, Object.isFrozen(window.__RAVO_SHELL__)];"),
            R"(["function","main","linux",true])");
}

TEST_F(ShellGuiTest, BridgeCarriesJsonBytesAndErrors) {
  open("main");
  EXPECT_EQ(eval("main", call_js("echo", "JSON.stringify({a: '\\u2028</script>'})")),
            "[200,\"{\\\"a\\\":\\\"\u2028</script>\\\"}\"]");
  EXPECT_EQ(eval("main", call_js("fail", "'{}'")), R"([400,"\"nope \\\"quoted\\\"\""])");
  // 8 MiB of every byte value, there and back.
  EXPECT_EQ(eval("main",
                 "const n = 8 * 1024 * 1024; const b = new Uint8Array(n); "
                 "for (let i = 0; i < n; i++) b[i] = (i * 7 + (i >> 13)) & 255; "
                 "const r = await fetch(location.origin + '/__ipc/echo', {method: 'POST', headers: "
                 "{'Content-Type': 'application/octet-stream', 'X-Ravo-Token': "
                 "window.__RAVO_SHELL__.token}, body: b}); "
                 "const back = new Uint8Array(await r.arrayBuffer()); "
                 "if (back.length !== n) return ['length', back.length]; "
                 "for (let i = 0; i < n; i++) if (back[i] !== b[i]) return ['differs at', i]; "
                 "return [r.status, r.headers.get('Content-Type')];"),
            R"([200,"application/octet-stream"])");
  EXPECT_EQ(calls_, (std::vector<std::string>{"echo@main", "fail@main", "echo@main"}));
}

TEST_F(ShellGuiTest, RefusesCallsWithoutTheViewsToken) {
  open("main");
  EXPECT_EQ(eval("main", call_js("echo", "'{}'", "application/json", "'wrong'")),
            R"([403,"\"bridge call refused\""])");
  EXPECT_EQ(eval("main", "const r = await fetch('/__ipc/echo', {method: 'POST', body: '{}'}); "
                         "return [r.status, await r.text()];"),
            R"([403,"\"bridge call refused\""])");
  EXPECT_TRUE(calls_.empty());
}

TEST_F(ShellGuiTest, PagesOfOtherOriginsNeverReachACommand) {
  open("main");
  // Another origin in the same web context, as a top-level page (an app
  // window could never navigate there).
  GtkWidget* stray =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shell_->web_context(), nullptr));
  g_object_ref_sink(stray);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(stray), "evil://x/");
  EXPECT_TRUE(loop_.run_until([&] { return evil_done_; }, 10000));
  gtk_widget_destroy(stray);
  g_object_unref(stray);
  EXPECT_TRUE(calls_.empty());
}

TEST_F(ShellGuiTest, FramesAndNavigationsNeverLetAnotherOriginCall) {
  open("main");
  // A frame of another origin is never loaded into an app window.
  EXPECT_EQ(eval("main", "const f = document.createElement('iframe'); f.src = 'evil://x/frame'; "
                         "document.body.appendChild(f); "
                         "await new Promise(r => setTimeout(r, 300)); return 0;"),
            "0");
  // Nor is the window itself led there.
  eval("main", "location.href = 'evil://x/top'; return 0;");
  loop_.run_until([] { return false; }, 300);
  EXPECT_EQ(std::string(webkit_web_view_get_uri(shell_->web_view("main"))),
            "ravo://localhost/index.html");
  EXPECT_TRUE(evil_requests_.empty()) << evil_requests_.front();
  // Frames holding the window's token, with and without the sandbox that
  // untrusted content goes in, are refused: only the top-level page calls.
  // (A refused cross-origin fetch fails outright.)
  auto probe = [&](const char* sandbox) {
    return eval("main",
                std::string("const got = new Promise(r => addEventListener('message', "
                            "e => { if (e.data && e.data.probe) r(e.data.probe); })); "
                            "const f = document.createElement('iframe'); ") +
                    sandbox +
                    "f.name = window.__RAVO_SHELL__.token; "
                    "f.srcdoc = '<script src=\"ravo://localhost/probe.js\"></scr' + 'ipt>'; "
                    "document.body.appendChild(f); return await got;");
  };
  EXPECT_EQ(probe("f.sandbox = 'allow-scripts'; "), R"("failed")");
  EXPECT_EQ(probe(""), R"("403")");
  EXPECT_TRUE(calls_.empty()) << calls_.front();
}

// The Studio's screen frame: its page (the one the interface ships)
// is served under its own policy, so a screen's inline script runs, yet from
// an opaque origin that can neither read the app, call its bridge nor move
// the window; the app's own pages refuse to be framed at all.
TEST_F(ShellGuiTest, TheScreenFrameRunsAScreenThatReachesNothing) {
  open("main");
  const std::string screen =
      "<script>"
      "let parentRead = 'blocked'; try { parent.document.title; parentRead = 'read'; } catch (e) {}"
      "let top_moved = 'blocked'; try { top.location = 'evil://x/top'; top_moved = 'tried'; } "
      "catch (e) {}"
      "fetch('ravo://localhost/__ipc/echo', {method: 'POST', body: '{}'})"
      "  .then((r) => String(r.status), () => 'failed')"
      "  .then((bridge) => parent.postMessage({screen: {origin: String(origin), parentRead, "
      "bridge}}, '*'));"
      "</script>";
  const std::string reply =
      eval("main", "const f = document.createElement('iframe'); f.sandbox = 'allow-scripts'; "
                   "f.src = '/screen-frame.html'; "
                   "const got = new Promise(r => addEventListener('message', e => { "
                   "  if (e.source !== f.contentWindow) return; "
                   "  if (e.data === 'screen-frame-ready') e.source.postMessage(" +
                       Json(screen).dump() +
                       ", '*'); "
                       "  else if (e.data && e.data.screen) r(e.data.screen); })); "
                       "document.body.appendChild(f); return await got;");
  // The reply's keys come back in no promised order: compare the values.
  EXPECT_EQ(nlohmann::json::parse(reply, nullptr, false),
            nlohmann::json::parse(R"({"origin":"null","parentRead":"blocked","bridge":"failed"})"))
      << reply;
  loop_.run_until([] { return false; }, 200);
  EXPECT_EQ(std::string(webkit_web_view_get_uri(shell_->web_view("main"))),
            "ravo://localhost/index.html");
  EXPECT_TRUE(calls_.empty()) << calls_.front();
  EXPECT_TRUE(evil_requests_.empty()) << evil_requests_.front();
  // An app page in a frame of its own window stays empty.
  EXPECT_EQ(eval("main",
                 "const f = document.createElement('iframe'); f.src = '/unhashed.html'; "
                 "document.body.appendChild(f); await new Promise(r => setTimeout(r, 400)); "
                 "let ran = false; try { ran = f.contentWindow.__unhashedRan === true || "
                 "f.contentDocument.body.textContent === 'unhashed'; } catch (e) {} return ran;"),
            "false");
}

TEST_F(ShellGuiTest, AnAnswerAfterTheWindowClosedIsHarmless) {
  open("main");
  webkit_web_view_evaluate_javascript(
      shell_->web_view("main"),
      "fetch('/__ipc/hold', {method: 'POST', headers: {'X-Ravo-Token': "
      "window.__RAVO_SHELL__.token}, body: '{}'}); 1",
      -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(loop_.run_until([&] { return held_ != nullptr; }, 20000));
  ASSERT_TRUE(shell_->close("main").ok());
  EXPECT_FALSE(shell_->exists("main"));
  held_->finish_ok(false, "null");
  held_.reset();
  loop_.run_until([] { return false; }, 50);
}

TEST_F(ShellGuiTest, ADocumentEndsWithEachCommitAndWithItsWindow) {
  open("main");
  open("other");
  // The first document of each window is a commit too.
  const auto committed = gone_.size();
  ASSERT_TRUE(shell_->close("other").ok());
  ASSERT_EQ(gone_.size(), committed + 1);
  EXPECT_EQ(gone_.back(), "other");
  webkit_web_view_reload(shell_->web_view("main"));
  ASSERT_TRUE(loop_.run_until([&] { return gone_.size() == committed + 2; }, 20000));
  EXPECT_EQ(gone_.back(), "main");
}

TEST_F(ShellGuiTest, NavigationStaysInTheApp) {
  open("main");
  eval("main", "location.href = 'https://example.invalid/'; return 0;");
  eval("main", "const a = document.createElement('a'); a.href = 'https://example.invalid/page'; "
               "a.target = '_blank'; document.body.appendChild(a); a.click(); "
               "await new Promise(r => setTimeout(r, 100)); return 0;");
  ASSERT_TRUE(loop_.run_until([&] { return !opened_.empty(); }, 5000));
  EXPECT_EQ(std::string(webkit_web_view_get_uri(shell_->web_view("main"))),
            "ravo://localhost/index.html");
  EXPECT_EQ(opened_, (std::vector<std::string>{"https://example.invalid/page"}));
  EXPECT_EQ(shell_->labels(), (std::vector<std::string>{"main"}));
}

TEST_F(ShellGuiTest, EventsArriveInOrderIntactAndOnlyWhereListened) {
  open("main");
  open("other");
  const std::string listen =
      "window.got = []; window.__RAVO_SHELL__.subscribe((n, p) => window.got.push([n, p])); " +
      call_js("plugin:event|listen", "JSON.stringify({event: 'tick'})");
  EXPECT_EQ(eval("main", listen), R"([200,"null"])");
  EXPECT_EQ(eval("other", "window.got = []; window.__RAVO_SHELL__.subscribe((n, p) => "
                          "window.got.push([n, p])); return 0;"),
            "0");
  MainLoopEventEmitter emitter(loop_, *shell_);
  std::thread worker([&] {
    for (int i = 0; i < 1000; ++i)
      (void)emitter.emit("tick", Json{{"i", i}, {"s", "\u2028</script>'\""}}.dump(),
                         EventTarget::all());
  });
  worker.join();
  ASSERT_EQ(eval("main", "for (let k = 0; k < 200 && window.got.length < 1000; k++) "
                         "await new Promise(r => setTimeout(r, 20)); "
                         "return window.got.every((e, i) => e[0] === 'tick' && e[1].i === i && "
                         "e[1].s === '\\u2028</script>\\'\"') && window.got.length;"),
            "1000");
  // The window that never listened got nothing; emit_to reaches one label.
  EXPECT_EQ(eval("other", "return window.got.length;"), "0");
  EXPECT_EQ(eval("other", call_js("plugin:event|listen", "JSON.stringify({event: 'only'})")),
            R"([200,"null"])");
  EXPECT_EQ(eval("main", call_js("plugin:event|listen", "JSON.stringify({event: 'only'})")),
            R"([200,"null"])");
  EXPECT_EQ(eval("main", call_js("plugin:event|emit_to",
                                 "JSON.stringify({target: 'other', event: 'only', payload: 5})")),
            R"([200,"null"])");
  EXPECT_EQ(eval("other", "for (let k = 0; k < 100 && !window.got.length; k++) "
                          "await new Promise(r => setTimeout(r, 20)); return window.got;"),
            R"([["only",5]])");
  EXPECT_EQ(eval("main", "await new Promise(r => setTimeout(r, 100)); "
                         "return window.got.filter(e => e[0] === 'only').length;"),
            "0");
  EXPECT_EQ(eval("main", call_js("plugin:event|listen", "JSON.stringify({event: 'a b'})")),
            R"([400,"\"invalid event name\""])");
}

TEST_F(ShellGuiTest, CreatesWindowsOnlyForAppPathsAndNewLabels) {
  open("main");
  auto create = [&](const Json& options) {
    return eval("main", call_js("plugin:webview|create_webview_window",
                                "JSON.stringify(" + Json{{"options", options}}.dump() + ")"));
  };
  EXPECT_EQ(create({{"label", "main"}, {"url", "index.html"}}),
            R"([400,"\"window label `main` already exists\""])");
  EXPECT_EQ(create({{"label", "x1"}, {"url", "//evil/x"}}),
            R"([400,"\"window url must be an application path: //evil/x\""])");
  EXPECT_EQ(create({{"label", "x2"}, {"url", "https://x"}}),
            R"([400,"\"window url must be an application path: https://x\""])");
  EXPECT_EQ(opened_, (std::vector<std::string>{"https://x"}));
  EXPECT_EQ(create({{"label", "settings"},
                    {"url", "/?window=settings"},
                    {"width", 300},
                    {"height", 420},
                    {"resizable", false}}),
            R"([200,"null"])");
  EXPECT_EQ(shell_->labels(), (std::vector<std::string>{"main", "settings"}));
  ASSERT_TRUE(loop_.run_until(
      [&] { return !webkit_web_view_is_loading(shell_->web_view("settings")); }, 20000));
  // Local storage is one store, and its changes reach the other windows.
  EXPECT_EQ(eval("settings", "window.seen = new Promise(r => addEventListener('storage', e => "
                             "r(e.key + '=' + e.newValue))); return 0;"),
            "0");
  eval("main", "localStorage.setItem('k', 'v'); return 0;");
  EXPECT_EQ(eval("settings", "return await window.seen;"), R"("k=v")");
}

TEST_F(ShellGuiTest, PageNotificationsGoToTheNotifierHook) {
  open("main");
  EXPECT_EQ(eval("main", "new Notification('t <b>', {body: 'b & c'}); new Notification('only'); "
                         "return Notification.permission;"),
            R"("granted")");
  ASSERT_TRUE(loop_.run_until([&] { return notified_.size() >= 2; }, 10000));
  EXPECT_EQ(notified_, (std::vector<std::string>{"t <b>|b & c", "only|"}));
}

// On X11 the token's time becomes the window's user time, which the window
// manager's focus-stealing prevention compares with the last user action.
TEST_F(ShellGuiTest, AStartupIdGivesTheHiddenWindowItsUserTime) {
  WebWindowSpec spec;
  spec.base.url = "index.html";
  spec.base.visible = false;
  ASSERT_TRUE(shell_->create_window("panel", spec).ok());
  ASSERT_TRUE(shell_->set_startup_id("panel", "kwin-3_TIME77").ok());
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(shell_->gtk_window("panel")));
  ASSERT_NE(gdk, nullptr);
  GdkAtom type = nullptr;
  gint format = 0, length = 0;
  guchar* data = nullptr;
  ASSERT_TRUE(gdk_property_get(gdk, gdk_atom_intern_static_string("_NET_WM_USER_TIME"),
                               gdk_atom_intern_static_string("CARDINAL"), 0, 1, FALSE, &type,
                               &format, &length, &data));
  ASSERT_EQ(format, 32);
  // Format-32 items come as longs.
  EXPECT_EQ(*reinterpret_cast<const gulong*>(data), 77u);
  g_free(data);
  EXPECT_EQ(shell_->set_startup_id("nope", "x").error(), "window not found");
}

TEST_F(ShellGuiTest, MicrophoneOnlyForAppPages) {
  open("main");
  EXPECT_EQ(eval("main",
                 "try { const s = await navigator.mediaDevices.getUserMedia({audio: true}); "
                 "return s.getAudioTracks().length; } catch (e) { return e.name; }"),
            "1");
  EXPECT_EQ(eval("main", "try { await navigator.mediaDevices.getUserMedia({video: true}); "
                         "return 'granted'; } catch (e) { return e.name; }"),
            R"("NotAllowedError")");
}

// Recording and calls tap the microphone through a script processor, which
// must deliver whole blocks of the size asked for from the mock device.
TEST_F(ShellGuiTest, TheMicrophoneTapDeliversWholeBlocks) {
  open("main");
  EXPECT_EQ(eval("main",
                 "const s = await navigator.mediaDevices.getUserMedia({audio: {channelCount: 1}}); "
                 "const ctx = new AudioContext(); await ctx.resume(); "
                 "const src = ctx.createMediaStreamSource(s); "
                 "const tap = ctx.createScriptProcessor(4096, 1, 1); "
                 "const mute = ctx.createGain(); mute.gain.value = 0; "
                 "const got = await new Promise(r => { "
                 "  tap.onaudioprocess = e => r(e.inputBuffer.getChannelData(0).length); "
                 "  src.connect(tap); tap.connect(mute); mute.connect(ctx.destination); "
                 "  setTimeout(() => r('no callback'), 10000); }); "
                 "s.getTracks().forEach(t => t.stop()); await ctx.close(); return got;"),
            "4096");
}

// One call across all windows: the lock one window holds is refused to
// another, and free again once released.
TEST_F(ShellGuiTest, ACallLockHeldInOneWindowIsRefusedInAnother) {
  open("main");
  open("other");
  EXPECT_EQ(eval("main",
                 "window.held = await new Promise(r => navigator.locks.request('ravo-voice-call', "
                 "{ifAvailable: true}, l => { r(l !== null); return new Promise(done => "
                 "window.free = done); })); return window.held;"),
            "true");
  const std::string ask =
      "return await navigator.locks.request('ravo-voice-call', {ifAvailable: true}, "
      "l => l !== null);";
  EXPECT_EQ(eval("other", ask), "false");
  eval("main", "window.free(); await new Promise(r => setTimeout(r, 50)); return 0;");
  EXPECT_EQ(eval("other", ask), "true");
}

// A call's reply clips play long after the last gesture: the app's own
// pages may start playback on their own. The page reports through its
// title, read natively, because a script run by the test would count as a
// user activation and hide a refusal.
TEST_F(ShellGuiTest, AppPagesPlayAudioWithoutAGesture) {
  open("main", "autoplay.html");
  WebKitWebView* view = shell_->web_view("main");
  auto title = [view] {
    const gchar* t = webkit_web_view_get_title(view);
    return std::string(t ? t : "");
  };
  ASSERT_TRUE(loop_.run_until([&] { return title() != "waiting" && !title().empty(); }, 20000));
  EXPECT_EQ(title().substr(0, 6), "played") << title();
}

}  // namespace
}  // namespace ravo::platform::gtk
