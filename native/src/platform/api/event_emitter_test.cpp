/*
 * Runs the emitter against a headless desktop whose loop the tests drive by hand, so emits, posts
 * and window closes happen in a known order. Emitted events wait in the loop's queue until
 * run_until_idle, after which the tests compare what the windows recorded.
 */
#include "platform/api/event_emitter.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/headless/headless_platform.h"

namespace ravo::platform {
namespace {

using headless::DeliveredEvent;
using headless::HeadlessPlatform;

// Order is checked per emitting thread; how the three threads interleave is left open, so there is
// one counter for each.
TEST(EventEmitter, EventsFromManyThreadsArriveInOrderOnTheMainThread) {
  HeadlessPlatform desktop;
  desktop.windows.add_window("main");
  constexpr int kThreads = 3;
  constexpr int kEvents = 300;
  std::vector<std::thread> emitters;
  for (int t = 0; t < kThreads; ++t) {
    emitters.emplace_back([&, t] {
      for (int i = 0; i < kEvents; ++i)
        (void)desktop.emitter.emit("e" + std::to_string(t), std::to_string(i), EventTarget::all());
    });
  }
  // With the emitters joined, all 900 events are queued before the loop runs.
  for (auto& e : emitters) e.join();
  desktop.loop.run_until_idle();

  std::vector<int> next(kThreads, 0);
  for (const DeliveredEvent& e : desktop.windows.events()) {
    // The digit after the e is the thread number, so "e2" counts in next[2]. One character is
    // enough while kThreads is at most ten.
    int t = e.name[1] - '0';
    ASSERT_EQ(e.payload_json, std::to_string(next[t])) << e.name;
    ++next[t];
  }
  EXPECT_EQ(next, std::vector<int>(kThreads, kEvents));
}

TEST(EventEmitter, EmittingOnTheMainThreadQueuesBehindEarlierWork) {
  HeadlessPlatform desktop;
  desktop.windows.add_window("main");
  std::vector<std::string> order;
  desktop.loop.post([&] { order.push_back("earlier task"); });
  (void)desktop.emitter.emit("tray-model", "[]", EventTarget::all());
  EXPECT_TRUE(desktop.windows.events().empty()) << "delivery never happens inside emit()";
  // Posted after the emit, so this task must find the event already delivered; "no event" would
  // mean it had overtaken the delivery.
  desktop.loop.post(
      [&] { order.push_back(desktop.windows.events().empty() ? "no event" : "event"); });
  desktop.loop.run_until_idle();
  EXPECT_EQ(order, (std::vector<std::string>{"earlier task", "event"}));
}

TEST(EventEmitter, TargetsAndClosedWindows) {
  HeadlessPlatform desktop;
  desktop.windows.add_window("main");
  desktop.windows.add_window("tray-panel", /*visible=*/false);

  (void)desktop.emitter.emit("to-all", "1", EventTarget::all());
  (void)desktop.emitter.emit("to-panel", "2", EventTarget::window("tray-panel"));
  (void)desktop.emitter.emit("to-nobody", "3", EventTarget::window("settings"));
  // Closed after these were emitted but before they are delivered.
  (void)desktop.emitter.emit("late-for-panel", "4", EventTarget::window("tray-panel"));
  (void)desktop.emitter.emit("late-for-all", "5", EventTarget::all());
  // The close is a queued task too: it runs after the events numbered 1 to 5 and before 6. The
  // panel therefore still gets 4 and 5, while 6 reaches main alone. Event 3 names a window that
  // was not added and leaves no record.
  desktop.loop.post([&] { ASSERT_TRUE(desktop.windows.close("tray-panel").ok()); });
  (void)desktop.emitter.emit("after-close", "6", EventTarget::all());
  desktop.loop.run_until_idle();

  EXPECT_EQ(desktop.windows.events(), (std::vector<DeliveredEvent>{
                                          {"main", "to-all", "1"},
                                          {"tray-panel", "to-all", "1"},
                                          {"tray-panel", "to-panel", "2"},
                                          {"tray-panel", "late-for-panel", "4"},
                                          {"main", "late-for-all", "5"},
                                          {"tray-panel", "late-for-all", "5"},
                                          {"main", "after-close", "6"},
                                      }));
}

TEST(EventEmitter, DropsEventsOfWindowsClosedBeforeDelivery) {
  HeadlessPlatform desktop;
  desktop.windows.add_window("chat-0001");
  (void)desktop.emitter.emit("local-ipc-event", "{}", EventTarget::window("chat-0001"));
  (void)desktop.emitter.emit("local-ipc-event", "{}", EventTarget::all());
  // Closes at once rather than through the queue, so both deliveries find the window gone.
  ASSERT_TRUE(desktop.windows.close("chat-0001").ok());
  desktop.loop.run_until_idle();
  EXPECT_TRUE(desktop.windows.events().empty());
}

TEST(EventEmitter, PayloadsReachThePageUnchanged) {
  HeadlessPlatform desktop;
  desktop.windows.add_window("main");
  const std::string payload = R"("');alert(1);//\u2028</script>")";
  (void)desktop.emitter.emit("tray-open-chat", payload, EventTarget::window("main"));
  desktop.loop.run_until_idle();
  ASSERT_EQ(desktop.windows.events().size(), 1u);
  EXPECT_EQ(desktop.windows.events()[0].payload_json, payload);
}

TEST(EventEmitter, DiscardModeAcceptsAndDropsEverything) {
  HeadlessPlatform desktop(MainLoopEventEmitter::Mode::kDiscard);
  desktop.windows.add_window("main");
  EXPECT_TRUE(desktop.emitter.emit("tray-model", "[]", EventTarget::all()).ok());
  // No task ran, because discard mode returns before it posts anything.
  EXPECT_EQ(desktop.loop.run_until_idle(), 0u);
  EXPECT_TRUE(desktop.windows.events().empty());
}

}  // namespace
}  // namespace ravo::platform
