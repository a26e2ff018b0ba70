// HeadlessPlatform: one of each headless fake, wired together, for tests of
// code that needs the desktop. Make it on the test thread, which becomes the
// main thread.
//
//   HeadlessPlatform desktop;
//   desktop.windows.add_window("main");
//   (void)desktop.emitter.emit("tray-model", "[]", EventTarget::all());
//   desktop.loop.run_until_idle();
//   EXPECT_EQ(desktop.windows.events().size(), 1u);
#pragma once

#include "platform/api/event_emitter.h"
#include "platform/headless/manual_main_loop.h"
#include "platform/headless/memory_secret_store.h"
#include "platform/headless/recording_clipboard.h"
#include "platform/headless/recording_notifier.h"
#include "platform/headless/recording_opener.h"
#include "platform/headless/recording_tray.h"
#include "platform/headless/recording_window_manager.h"
#include "platform/headless/scripted_dialogs.h"

namespace ravo::platform::headless {

struct HeadlessPlatform {
  explicit HeadlessPlatform(
      MainLoopEventEmitter::Mode event_mode = MainLoopEventEmitter::Mode::kDeliver)
      : dialogs(loop), emitter(loop, windows, event_mode) {}
  HeadlessPlatform(const HeadlessPlatform&) = delete;
  HeadlessPlatform& operator=(const HeadlessPlatform&) = delete;

  ManualMainLoop loop;
  RecordingWindowManager windows;
  RecordingTray tray;
  RecordingNotifier notifier;
  RecordingOpener opener;
  ScriptedDialogs dialogs;
  RecordingClipboard clipboard;
  MemorySecretStore secrets;
  MainLoopEventEmitter emitter;
};

}  // namespace ravo::platform::headless
