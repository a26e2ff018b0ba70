/*
 * Exercises the headless fakes directly, since other tests lean on their behaviour. The loop tests
 * cover work posted from other threads, timeouts and exit codes. The window, tray and secret store
 * tests check kept state and refused calls, with injected faults for windows and secrets. The last
 * test uses the wired-up HeadlessPlatform to show that dialog answers wait for the main loop.
 */
#include "platform/headless/headless_platform.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace ravo::platform::headless {
namespace {

using namespace std::chrono_literals;

TEST(ManualMainLoop, RunUntilWaitsForOtherThreadsAndTimesOut) {
  ManualMainLoop loop;
  EXPECT_TRUE(loop.is_main_thread());
  bool answered = false;
  std::thread worker([&] {
    std::this_thread::sleep_for(20ms);
    // The flag is set by the posted task, which the loop runs on the test thread, so a plain bool
    // is enough.
    loop.post([&] { answered = true; });
  });
  EXPECT_TRUE(loop.run_until([&] { return answered; }));
  worker.join();

  // A condition that never holds must use up the whole timeout: the call returns false, and not
  // before 50 ms have passed.
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(loop.run_until([] { return false; }, 50ms));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
}

TEST(ManualMainLoop, RunReturnsTheRequestedExitCode) {
  ManualMainLoop loop;
  // Posting the request means it runs from inside run(), when the loop is already going.
  std::thread quitter([&] { loop.post([&] { ASSERT_TRUE(loop.request_exit(3).ok()); }); });
  EXPECT_EQ(loop.run(), 3);
  quitter.join();

  // From here an exit request reports failure through its result, which callers can test without
  // stopping a real loop.
  loop.make_exit_undeliverable();
  EXPECT_EQ(loop.request_exit(0).error(), "event loop not running");
}

TEST(RecordingWindowManager, KeepsStateRecordsCallsAndInjectsFailures) {
  RecordingWindowManager windows;
  WindowOptions panel;
  panel.url = "index.html?tray=1";
  panel.size = {300, 420};
  panel.visible = false;
  ASSERT_TRUE(windows.create("tray-panel", panel).ok());
  // A label can be used only once; the second create fails and leaves the first window as it was,
  // still hidden.
  EXPECT_TRUE(windows.create("tray-panel", panel).is_error());
  EXPECT_FALSE(*windows.is_visible("tray-panel"));

  windows.set_scale_factor(2.0);
  // The size was given in logical pixels: 300x420 at scale 2.0 is 600x840 physical.
  EXPECT_EQ(*windows.outer_physical_size("tray-panel"), (PhysicalSize{600, 840}));
  ASSERT_TRUE(windows.set_physical_position("tray-panel", {712, 30}).ok());
  ASSERT_TRUE(windows.show("tray-panel").ok());
  EXPECT_EQ(windows.window("tray-panel")->position, (PhysicalPosition{712, 30}));
  EXPECT_TRUE(*windows.is_visible("tray-panel"));

  // An injected failure returns its text and changes nothing, so the panel is still visible
  // afterwards.
  windows.failures().fail("hide", "hide failed");
  EXPECT_EQ(windows.hide("tray-panel").error(), "hide failed");
  EXPECT_TRUE(*windows.is_visible("tray-panel"));
  EXPECT_TRUE(windows.hide("missing").is_error());

  int lost = 0;
  ASSERT_TRUE(windows.on_focus_lost("tray-panel", [&] { ++lost; }).ok());
  windows.lose_focus("tray-panel");
  EXPECT_EQ(lost, 1);

  windows.set_monitor(std::nullopt);
  // Having no monitor is a successful answer holding nullopt, not an error.
  EXPECT_EQ(*windows.monitor_of("tray-panel"), std::nullopt);

  // Failed calls are recorded too: the second create, the hide with the injected fault and the
  // hide of "missing". The test's own controls, such as set_scale_factor and lose_focus, leave no
  // entry.
  EXPECT_EQ(windows.calls(),
            (std::vector<std::string>{"create tray-panel", "create tray-panel",
                                      "is_visible tray-panel", "outer_physical_size tray-panel",
                                      "set_physical_position tray-panel", "show tray-panel",
                                      "is_visible tray-panel", "hide tray-panel",
                                      "is_visible tray-panel", "hide missing",
                                      "on_focus_lost tray-panel", "monitor_of tray-panel"}));
}

TEST(RecordingTray, RunsHandlersAndKeepsTheLastMenu) {
  RecordingTray tray;
  std::vector<std::string> chosen;
  int clicks = 0;
  TrayIconOptions options;
  options.id = "main-tray";
  options.image = RgbaImage{48, 44, std::vector<uint8_t>(48 * 44 * 4)};
  options.tooltip = "Ravo";
  options.on_icon_event = [&](const TrayIconEvent&) { ++clicks; };
  options.on_menu_event = [&](const std::string& id) { chosen.push_back(id); };
  ASSERT_TRUE(tray.create(std::move(options)).ok());

  TrayMenu menu = {TrayMenuEntry::item("tray-none", "没有未读消息", false),
                   TrayMenuEntry::separator(), TrayMenuEntry::item("tray-quit", "退出")};
  ASSERT_TRUE(tray.set_menu("main-tray", menu).ok());
  ASSERT_TRUE(tray.set_title("main-tray", "3").ok());
  EXPECT_EQ(tray.icon("main-tray")->menu, menu);
  EXPECT_EQ(*tray.title("main-tray"), "3");

  // No loop is involved here: the handlers have run by the time click() and choose() return, so
  // the counts can be checked at once.
  EXPECT_TRUE(tray.click("main-tray", TrayIconEvent{}));
  EXPECT_TRUE(tray.choose("main-tray", "tray-quit"));
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(chosen, std::vector<std::string>{"tray-quit"});
  EXPECT_TRUE(tray.set_tooltip("other", "x").is_error());

  TrayIconOptions broken;
  broken.id = "broken";
  // A 48x44 RGBA image needs 48 * 44 * 4 = 8448 bytes; with only 10, create() must refuse it.
  broken.image = RgbaImage{48, 44, std::vector<uint8_t>(10)};
  EXPECT_TRUE(tray.create(std::move(broken)).is_error());
}

TEST(MemorySecretStore, StoresAndInjectsMissingOrErrorPerOperation) {
  MemorySecretStore store;
  EXPECT_EQ(*store.get("voice-asr-v1"), std::nullopt);
  ASSERT_TRUE(store.set("voice-asr-v1", "k1").ok());
  ASSERT_TRUE(store.set("voice-asr-v1", "k2").ok());
  EXPECT_EQ(*store.get("voice-asr-v1"), "k2");

  // Faults are kept per operation. The one on get hides the stored value without deleting it, and
  // it stays in force while remove gets its own; peek() bypasses both.
  store.inject(SecretOperation::kGet, SecretFault::missing());
  EXPECT_EQ(*store.get("voice-asr-v1"), std::nullopt);
  store.inject(SecretOperation::kRemove, SecretFault::error("Platform secure storage failure: x"));
  EXPECT_EQ(store.remove("voice-asr-v1").error(), "Platform secure storage failure: x");
  EXPECT_EQ(store.peek("voice-asr-v1"), "k2") << "a failed remove keeps the item";

  store.clear_faults();
  EXPECT_TRUE(*store.remove("voice-asr-v1"));
  // Removing an absent item succeeds with false, which tells it apart from a failed removal.
  EXPECT_FALSE(*store.remove("voice-asr-v1"));
}

TEST(ScriptedDialogs, AnswersArriveLaterThroughTheMainLoop) {
  HeadlessPlatform desktop;
  // One scripted answer serves one dialog, so the second save gets nullopt. Both requests are
  // still recorded, and neither callback runs before the loop does.
  desktop.dialogs.script_save("/tmp/report.pdf");
  std::vector<std::optional<std::string>> answers;
  SaveDialogOptions options;
  options.default_path = "report.pdf";
  desktop.dialogs.save(options, [&](std::optional<std::string> p) { answers.push_back(p); });
  desktop.dialogs.save(options, [&](std::optional<std::string> p) { answers.push_back(p); });
  EXPECT_TRUE(answers.empty());
  desktop.loop.run_until_idle();
  EXPECT_EQ(answers, (std::vector<std::optional<std::string>>{"/tmp/report.pdf", std::nullopt}));
  EXPECT_EQ(desktop.dialogs.save_requests().size(), 2u);
}

}  // namespace
}  // namespace ravo::platform::headless
