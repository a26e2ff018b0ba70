// LibnotifyNotifier against a fake notification server on the test's
// private session bus.
#include "platform/gtk/libnotify_notifier.h"

#include <gtest/gtest.h>

#include "platform/gtk/fake_desktop_bus.h"

namespace ravo::platform::gtk {
namespace {

using testing::FakeDesktopBus;

Notification chat(std::string title, std::string body) {
  return Notification{std::move(title), std::move(body), "Ravo", "default", "打开"};
}

TEST(NotificationTextTest, EscapesOnlyForMarkupServers) {
  EXPECT_EQ(notification_text("a <b>b</b> & c", true), "a &lt;b&gt;b&lt;/b&gt; &amp; c");
  EXPECT_EQ(notification_text("a <b>b</b> & c", false), "a <b>b</b> & c");
  EXPECT_EQ(notification_text("", true), "");
}

// Both cases need the one notification server name of the test bus, and
// ctest runs tests in parallel: they share a test.
FakeDesktopBus& notification_server() {
  // Never deleted, so the server keeps its bus name until the process ends and both parts of the
  // test reach the same one.
  static FakeDesktopBus* bus = [] {
    auto* b = new FakeDesktopBus;
    EXPECT_EQ(b->error(), "");
    EXPECT_TRUE(b->serve_notifications({"body"}));
    return b;
  }();
  return *bus;
}

// Sends the same text to a server with body-markup and to one without it. Each case makes its own
// notifier, since a worker remembers the capabilities it read and would carry the first case's
// answer into the second.
void expect_posts_name_action_and_desktop_entry() {
  struct Case {
    std::vector<std::string> caps;
    std::string summary;
    std::string body;
  };
  const std::vector<Case> cases = {
      {{"body", "body-markup", "actions"}, "a &lt;b&gt;b&lt;/b&gt; &amp; c", "x &amp; y"},
      {{"body", "actions"}, "a <b>b</b> & c", "x & y"},
  };
  for (const Case& c : cases) {
    FakeDesktopBus& bus = notification_server();
    bus.clear_calls();
    bus.set_caps(c.caps);
    LibnotifyNotifier notifier("top.pelmor.quillora.desktop");
    ASSERT_TRUE(notifier.set_identity("top.pelmor.quillora.desktop").ok());
    ASSERT_TRUE(notifier.post(chat("a <b>b</b> & c", "x & y")).ok());
    // The count rises only after the show call has returned, so the post is over when the recorded
    // call is examined.
    ASSERT_TRUE(FakeDesktopBus::iterate_until([&] { return notifier.finished_posts() == 1; }));
    ASSERT_EQ(bus.notify_calls().size(), 1u);
    const auto& call = bus.notify_calls()[0];
    EXPECT_EQ(call.app_name, "Ravo");
    EXPECT_EQ(call.icon, "top.pelmor.quillora.desktop");
    EXPECT_EQ(call.summary, c.summary);
    EXPECT_EQ(call.body, c.body);
    EXPECT_EQ(call.actions, (std::vector<std::string>{"default", "打开"}));
    EXPECT_EQ(call.desktop_entry, "top.pelmor.quillora.desktop");
    // -1 is libnotify's default expiry, which leaves the duration to the server; the notifier sets
    // none.
    EXPECT_EQ(call.expire_timeout, -1);
  }
}

void expect_a_hanging_server_only_holds_the_worker() {
  FakeDesktopBus& bus = notification_server();
  bus.clear_calls();
  bus.set_notify_mode(FakeDesktopBus::NotifyMode::kHang);
  LibnotifyNotifier notifier("icon");
  ASSERT_TRUE(notifier.post(chat("first", "")).ok());
  // Waits until the worker has taken "first" off the queue. Otherwise it could still be queued
  // when the burst starts and be dropped as the oldest, and the counts below would not hold.
  ASSERT_TRUE(FakeDesktopBus::iterate_until([&] { return bus.notify_calls().size() == 1; }));
  const gint64 start = g_get_monotonic_time();
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(notifier.post(chat(std::to_string(i), "")).ok());
  // Monotonic time is in microseconds, so all 100 posts together get half a second.
  EXPECT_LT(g_get_monotonic_time() - start, 500 * 1000);
  EXPECT_EQ(notifier.queue_length(), LibnotifyNotifier::kQueueLimit);
  EXPECT_EQ(notifier.finished_posts(), 0u);

  // The server answers again: the held post ends and only the newest 32
  // follow; the oldest 68 were dropped.
  bus.set_notify_mode(FakeDesktopBus::NotifyMode::kAnswer);
  bus.release_held();
  ASSERT_TRUE(
      FakeDesktopBus::iterate_until([&] { return notifier.finished_posts() == 33; }, 20000));
  ASSERT_EQ(bus.notify_calls().size(), 33u);
  // Index 0 is the held "first". Of posts 0 to 99 the last 32 remain, and 100 - 32 = 68, so they
  // run from "68" at index 1 to "99" at index 32.
  EXPECT_EQ(bus.notify_calls()[1].summary, "68");
  EXPECT_EQ(bus.notify_calls()[32].summary, "99");
}

TEST(LibnotifyNotifierGuiTest, AgainstAFakeServer) {
  expect_posts_name_action_and_desktop_entry();
  // A failed ASSERT returns only from the helper it is in, so the failure has to be checked here
  // to keep the second part from running on a server in an unknown state.
  if (::testing::Test::HasFatalFailure()) return;
  expect_a_hanging_server_only_holds_the_worker();
}

}  // namespace
}  // namespace ravo::platform::gtk
