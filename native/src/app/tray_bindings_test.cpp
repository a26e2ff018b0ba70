// The tray rows and the tray menu against the headless desktop: what the
// model keeps and in what order, the menu, tooltip and title made from it,
// the events the pages get, and the windows the menu brings forward.
#include "app/tray_bindings.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/app_handle.h"
#include "app/bindings_test_fixture.h"
#include "app/command_table.h"
#include "app/invocation.h"
#include "app/tray_panel.h"
#include "common/executor.h"
#include "desktop/tray_commands.h"
#include "desktop/tray_menu.h"
#include "desktop/tray_model_state.h"
#include "platform/headless/headless_platform.h"

namespace ravo {
namespace {

using platform::TrayMenu;
using platform::TrayMenuEntry;
using platform::headless::DeliveredEvent;

// Runs tray commands against a headless desktop that records window calls, delivered events and
// the icon's state. There is no tray icon until a test calls setup_app, which lets tests cover the
// time before it.
class TrayBindingsTest : public ::testing::Test {
 protected:
  TrayBindingsTest()
      : executor_(1, 1), app_(testing::headless_app_handle(desktop_, tray_model_, executor_)) {}

  Answer run(std::string_view name, std::string_view payload_json) {
    Answer answer = testing::run_command_row(app_, name, payload_json);
    // Work the command queued on the main loop is finished here, so assertions can look at its
    // effects straight away.
    desktop_.loop.run_until_idle();
    return answer;
  }

  // Needs setup_app to have run. gtest's ASSERT macros return void and cannot be used in a method
  // that returns a value, hence the EXPECT.
  const platform::TrayIconOptions& icon() {
    const platform::TrayIconOptions* icon = desktop_.tray.icon(desktop::kMainTrayId);
    EXPECT_NE(icon, nullptr);
    return *icon;
  }

  // Events the main window's page received.
  std::vector<DeliveredEvent> main_events() { return desktop_.windows.events_for("main"); }

  platform::headless::HeadlessPlatform desktop_;
  desktop::TrayModelState tray_model_;
  Executor executor_;
  // Last, because it is built from the desktop, the model and the executor above.
  AppHandle app_;
};

// The fixed end of a menu: three entries, which is where the +3 in the size checks below comes
// from.
TrayMenu tail_entries() {
  return {TrayMenuEntry::separator(), TrayMenuEntry::item("tray-open", "打开 Ravo"),
          TrayMenuEntry::item("tray-quit", "退出")};
}

// Takes the head by value, so the caller's list stays unchanged while the tail is appended.
TrayMenu with_tail(TrayMenu head) {
  for (auto& e : tail_entries()) head.push_back(e);
  return head;
}

// Checks both steps in turn: normalising the given items, then building the menu from what was
// kept.
TEST(TrayMenuTest, KeepsSortsAndListsItems) {
  struct Case {
    std::string name;
    std::vector<desktop::TrayItem> given;
    std::vector<desktop::TrayItem> kept;
    TrayMenu menu;
  };
  // Higher counts come first and ties go by alias, byte by byte: "B" is 0x42, "a" is 0x61 and the
  // CJK alias starts with 0xE4. Equal items are not merged. A label is the count, two blanks and
  // the alias, so " x " with count 1 gives "1", three blanks, "x" and one more blank. The
  // ideographic space U+3000 counts as blank.
  const std::vector<Case> cases = {
      {"count, then alias; equal items keep their order",
       {{"b", 2}, {"a", 2}, {"c", 5}, {"a", 2}},
       {{"c", 5}, {"a", 2}, {"a", 2}, {"b", 2}},
       with_tail({TrayMenuEntry::item("tray-chat:c", "5  c"),
                  TrayMenuEntry::item("tray-chat:a", "2  a"),
                  TrayMenuEntry::item("tray-chat:a", "2  a"),
                  TrayMenuEntry::item("tray-chat:b", "2  b")})},
      {"UTF-8 byte order: upper case first, a prefix before its extension, CJK last",
       {{"ab", 1}, {"会话", 1}, {"a", 1}, {"B", 1}},
       {{"B", 1}, {"a", 1}, {"ab", 1}, {"会话", 1}},
       with_tail({TrayMenuEntry::item("tray-chat:B", "1  B"),
                  TrayMenuEntry::item("tray-chat:a", "1  a"),
                  TrayMenuEntry::item("tray-chat:ab", "1  ab"),
                  TrayMenuEntry::item("tray-chat:会话", "1  会话")})},
      {"zero counts and blank aliases go; nothing left shows the disabled entry",
       {{"x", 0}, {"   ", 3}, {"\u3000", 3}, {"", 1}},
       {},
       with_tail({TrayMenuEntry::item("tray-none", "没有未读消息", false)})},
      {"an alias keeps its blanks everywhere",
       {{" x ", 1}},
       {{" x ", 1}},
       with_tail({TrayMenuEntry::item("tray-chat: x ", "1   x ")})},
  };
  for (const Case& c : cases) {
    std::vector<desktop::TrayItem> kept = desktop::normalize_tray_items(c.given);
    EXPECT_EQ(kept, c.kept) << c.name;
    // Built from the normalised list, the order in which an update uses the two functions.
    EXPECT_EQ(desktop::build_tray_menu(kept), c.menu) << c.name;
  }
}

// Covers the limit itself, one above it and well above it, since the summary entry appears only
// past the limit.
TEST(TrayMenuTest, ListsTwentyChatsAtMost) {
  struct Case {
    std::size_t items;
    std::size_t chat_entries;
    // The label of the entry that stands for the chats left out, or nullopt when all of them are
    // listed.
    std::optional<std::string> summary;
  };
  for (const Case& c : std::vector<Case>{{20, 20, std::nullopt},
                                         {21, 20, "还有 1 个会话有未读…"},
                                         {25, 20, "还有 5 个会话有未读…"}}) {
    std::vector<desktop::TrayItem> items;
    // Two-digit names keep the numbers readable in order: the twentieth item is c19. The list is
    // passed straight to the menu builder, without normalising.
    for (std::size_t i = 0; i < c.items; ++i) items.push_back({fmt::format("c{:02}", i), 1});
    TrayMenu menu = desktop::build_tray_menu(items);
    std::size_t chats = 0;
    // The comparison adds 1 for a chat entry and 0 for others, so the summary and the tail are not
    // counted.
    for (const auto& e : menu) chats += e.id.starts_with("tray-chat:");
    EXPECT_EQ(chats, c.chat_entries) << c.items;
    // The first twenty items are the ones kept, in their given order.
    EXPECT_EQ(menu[chats - 1].id, "tray-chat:c19") << c.items;
    if (c.summary) {
      // The summary shares the id of the open entry, so choosing it brings the main window forward
      // instead of opening a chat.
      EXPECT_EQ(menu[chats], TrayMenuEntry::item("tray-open", *c.summary)) << c.items;
      // With 25 items: 20 chats, the summary and the three tail entries make 24.
      EXPECT_EQ(menu.size(), chats + 4) << c.items;
    } else {
      // With 20 items there is no summary, which leaves 20 + 3 = 23.
      EXPECT_EQ(menu.size(), chats + 3) << c.items;
    }
  }
}

// Zero is a case of its own: the tooltip is the bare product name and the title is empty, not "0".
TEST(TrayMenuTest, TooltipAndTitleFollowTheTotal) {
  EXPECT_EQ(desktop::tray_tooltip(0), "Ravo");
  EXPECT_EQ(desktop::tray_title(0), "");
  EXPECT_EQ(desktop::tray_tooltip(7), "Ravo · 7 条未读");
  EXPECT_EQ(desktop::tray_title(7), "7");
  // The largest 32-bit unsigned value, which a signed conversion on the way would show as -1.
  EXPECT_EQ(desktop::tray_tooltip(4294967295u), "Ravo · 4294967295 条未读");
}

TEST_F(TrayBindingsTest, SetupInstallsTheEmptyListMenu) {
  setup_app(app_);
  // The menu after setup equals the one for an empty list, with the disabled entry, so the tray is
  // usable before the first update.
  EXPECT_EQ(icon().menu, desktop::build_tray_menu({}));
  EXPECT_EQ(icon().tooltip, "Ravo");
}

TEST_F(TrayBindingsTest, UpdateReplacesModelMenuTooltipAndTitle) {
  setup_app(app_);
  // Mixes both item forms, and the extra member x is ignored. The total is 7 although the counts
  // add up to 9, so the tooltip and title must come from the total.
  Answer a =
      run("tray_update",
          R"({"total":7,"items":[{"alias":"b","count":2,"x":1},["a",2],{"alias":"c","count":5}]})");
  ASSERT_TRUE(a.ok()) << a.error_text();
  EXPECT_EQ(a.body(), "null");
  // The model holds the normalised order, not the order sent: 5 first, then the two 2s by alias.
  EXPECT_EQ(desktop::tray_panel_model(tray_model_),
            (std::vector<desktop::TrayItem>{{"c", 5}, {"a", 2}, {"b", 2}}));
  EXPECT_EQ(icon().menu[0].id, "tray-chat:c");
  EXPECT_EQ(icon().tooltip, "Ravo · 7 条未读");
  EXPECT_EQ(*desktop_.tray.title(desktop::kMainTrayId), "7");
  // Each item comes back as an object, even the one that was sent as an array.
  EXPECT_EQ(run("tray_panel_model", "{}").body(),
            R"([{"alias":"c","count":5},{"alias":"a","count":2},{"alias":"b","count":2}])");

  // total is not checked against the items: 0 with items still lists them.
  ASSERT_TRUE(run("tray_update", R"({"total":0,"items":[["x",3]]})").ok());
  EXPECT_EQ(icon().tooltip, "Ravo");
  EXPECT_EQ(*desktop_.tray.title(desktop::kMainTrayId), "");
  EXPECT_EQ(icon().menu[0], TrayMenuEntry::item("tray-chat:x", "3  x"));

  // The opposite mismatch: an empty list clears the menu and the model, while the tooltip still
  // shows the 7.
  ASSERT_TRUE(run("tray_update", R"({"total":7,"items":[]})").ok());
  EXPECT_EQ(icon().menu, desktop::build_tray_menu({}));
  EXPECT_EQ(icon().tooltip, "Ravo · 7 条未读");
  EXPECT_EQ(run("tray_panel_model", "{}").body(), "[]");
}

TEST_F(TrayBindingsTest, ModelEventGoesOutOnlyWhileThePanelExists) {
  setup_app(app_);
  desktop_.windows.add_window("main");
  // Only the main window exists, so the update succeeds without sending the model to anyone.
  ASSERT_TRUE(run("tray_update", R"({"total":1,"items":[["a b",1],["z",0]]})").ok());
  EXPECT_TRUE(main_events().empty());

  // The panel is added hidden: its existence decides whether the event is sent, not its
  // visibility.
  desktop_.windows.add_window("tray-panel", false);
  // The quotes in the alias check the escaping in the payload, and the zero count checks that the
  // event carries the normalised list.
  ASSERT_TRUE(run("tray_update", R"({"total":1,"items":[["a \"b\"",1],["z",0]]})").ok());
  const DeliveredEvent expected{"tray-panel", "tray-model", R"([{"alias":"a \"b\"","count":1}])"};
  EXPECT_EQ(desktop_.windows.events_for("tray-panel"), std::vector<DeliveredEvent>{expected});
  // Once sent, the event goes to the main window too; the single entry belongs to this second
  // update.
  EXPECT_EQ(main_events().size(), 1u);
}

TEST_F(TrayBindingsTest, UpdateFailures) {
  // No tray: nothing changes.
  ASSERT_TRUE(tray_model_.replace({{"old", 1}}));
  // setup_app has not run yet, and the model is left alone: the missing tray is noticed before the
  // list is replaced.
  Answer a = run("tray_update", R"({"total":1,"items":[["new",1]]})");
  EXPECT_EQ(a.error_text(), "tray not initialized");
  EXPECT_EQ(desktop::tray_panel_model(tray_model_), (std::vector<desktop::TrayItem>{{"old", 1}}));

  // Creates the tray without touching the model, so the failures that follow have another cause
  // and "old" is still there to compare with.
  setup_app(app_);
  // Malformed items: the argument error, nothing changed.
  a = run("tray_update", R"({"total":1,"items":[{"alias":"new"}]})");
  EXPECT_EQ(a.error_text(),
            "invalid args `items` for command `tray_update`: missing field `count`");
  EXPECT_EQ(desktop::tray_panel_model(tray_model_), (std::vector<desktop::TrayItem>{{"old", 1}}));

  // A tooltip the tray refuses: the model and menu are replaced, the title is not.
  desktop_.tray.failures().fail("set_tooltip", "tooltip refused");
  a = run("tray_update", R"({"total":3,"items":[["new",1]]})");
  EXPECT_EQ(a.error_text(), "tooltip refused");
  // An update goes model, menu, tooltip, title and stops at the first failure without taking back
  // earlier steps. Here the model and the menu are new, but the title never became "3".
  EXPECT_EQ(desktop::tray_panel_model(tray_model_), (std::vector<desktop::TrayItem>{{"new", 1}}));
  EXPECT_EQ(icon().menu[0].id, "tray-chat:new");
  EXPECT_EQ(*desktop_.tray.title(desktop::kMainTrayId), "");
}

TEST_F(TrayBindingsTest, PoisonedModelKeepsItsListButTheTrayFollows) {
  setup_app(app_);
  desktop_.windows.add_window("tray-panel", false);
  ASSERT_TRUE(run("tray_update", R"({"total":1,"items":[["old",1]]})").ok());
  // Drops the event of the first update, so the count of one further down belongs to the second.
  desktop_.windows.clear_events();
  // Marks the model as unusable, the state the update and the read below have to cope with.
  tray_model_.poison_for_testing();

  // The update still succeeds: a model that cannot be replaced does not stop the tray.
  ASSERT_TRUE(run("tray_update", R"({"total":2,"items":[["new",2]]})").ok());
  // Reading a poisoned model gives an empty list, neither an error nor the old items.
  EXPECT_EQ(run("tray_panel_model", "{}").body(), "[]");
  // With the mark gone the old list shows again, so the update neither wrote to the model nor
  // emptied it.
  tray_model_.clear_poison_for_testing();
  EXPECT_EQ(desktop::tray_panel_model(tray_model_), (std::vector<desktop::TrayItem>{{"old", 1}}));
  EXPECT_EQ(icon().menu[0].id, "tray-chat:new");
  EXPECT_EQ(icon().tooltip, "Ravo · 2 条未读");
  // The event carries the new list although the model kept the old one, so its payload comes from
  // the update's own items.
  ASSERT_EQ(desktop_.windows.events_for("tray-panel").size(), 1u);
  EXPECT_EQ(desktop_.windows.events_for("tray-panel")[0].payload_json,
            R"([{"alias":"new","count":2}])");
}

// Runs without setup_app: these commands work on windows and events alone and need no tray icon.
TEST_F(TrayBindingsTest, PanelCommands) {
  desktop_.windows.add_window("main");
  desktop_.windows.set_minimized("main", true);
  desktop_.windows.add_window("tray-panel", true);
  // Adding and minimising the windows is preparation; clearing keeps any call it recorded out of
  // the comparisons.
  desktop_.windows.clear_calls();

  // An alias with markup and a quote has to reach the page as one JSON string, with the quote
  // escaped.
  EXPECT_EQ(run("tray_open_chat", R"({"alias":"</script>\"x"})").body(), "null");
  // The order is part of the expectation: the panel goes away first, then the main window is
  // shown, restored and focused last.
  EXPECT_EQ(desktop_.windows.calls(), (std::vector<std::string>{"hide tray-panel", "show main",
                                                                "unminimize main", "focus main"}));
  EXPECT_EQ(main_events(),
            (std::vector<DeliveredEvent>{{"main", "tray-open-chat", R"("</script>\"x")"}}));

  desktop_.windows.clear_events();
  // An empty alias is passed on as an empty string, not dropped, unlike in show_chat_notification.
  ASSERT_TRUE(run("tray_open_chat", R"({"alias":""})").ok());
  EXPECT_EQ(main_events(), (std::vector<DeliveredEvent>{{"main", "tray-open-chat", R"("")"}}));

  desktop_.windows.clear_events();
  desktop_.windows.clear_calls();
  EXPECT_EQ(run("tray_dismiss_all", "{}").body(), "null");
  // Dismissing hides the panel but does not bring the main window forward; the page only gets the
  // event.
  EXPECT_EQ(desktop_.windows.calls(), (std::vector<std::string>{"hide tray-panel"}));
  EXPECT_EQ(main_events(), (std::vector<DeliveredEvent>{{"main", "tray-dismiss-all", "null"}}));

  desktop_.windows.clear_calls();
  EXPECT_EQ(run("tray_panel_hide", "{}").body(), "null");
  EXPECT_EQ(desktop_.windows.calls(), (std::vector<std::string>{"hide tray-panel"}));

  // Refusing or missing windows are ignored.
  desktop_.windows.failures().fail("hide", "no");
  desktop_.windows.failures().fail("show", "no");
  // Both window calls fail here and the answer is still null, because the body does not report
  // window errors.
  EXPECT_EQ(run("tray_open_chat", R"({"alias":"a"})").body(), "null");
  ASSERT_TRUE(desktop_.windows.close("main").ok());
  ASSERT_TRUE(desktop_.windows.close("tray-panel").ok());
  // Clears what was recorded so far, so the empty list at the end speaks only for the two commands
  // run after the windows are gone.
  desktop_.windows.clear_calls();
  EXPECT_EQ(run("tray_open_chat", R"({"alias":"a"})").body(), "null");
  EXPECT_EQ(run("tray_panel_hide", "{}").body(), "null");
  EXPECT_TRUE(desktop_.windows.calls().empty());
}

TEST_F(TrayBindingsTest, MenuEntriesByTheirIds) {
  setup_app(app_);
  // The main window starts hidden, so the entries have something to bring forward.
  desktop_.windows.add_window("main", false);
  // A second window that is not the target shows that the chat event goes to every page and not
  // just to the main one.
  desktop_.windows.add_window("other");
  const std::vector<std::string> brought_forward = {"show main", "unminimize main", "focus main"};
  struct Case {
    std::string id;
    std::vector<std::string> calls;
    std::vector<DeliveredEvent> events;  // as the other window sees them
  };
  // The id has to start with "tray-chat:", colon included, and everything after it is the alias as
  // it stands: "tray-chat: a_b " gives " a_b " with both blanks. "tray-chat" and "tray-chatx" lack
  // the colon and do nothing, as does the disabled entry. "tray-open" brings the window forward
  // without an event.
  const std::vector<Case> cases = {
      {"tray-open", brought_forward, {}},
      {"tray-chat:x", brought_forward, {{"other", "tray-open-chat", R"("x")"}}},
      {"tray-chat:", brought_forward, {{"other", "tray-open-chat", R"("")"}}},
      {"tray-chat: a_b ", brought_forward, {{"other", "tray-open-chat", R"(" a_b ")"}}},
      {"tray-chat", {}, {}},
      {"tray-none", {}, {}},
      {"tray-chatx", {}, {}},
      {"", {}, {}},
  };
  for (const Case& c : cases) {
    desktop_.windows.clear_calls();
    desktop_.windows.clear_events();
    ASSERT_TRUE(desktop_.tray.choose(desktop::kMainTrayId, c.id));
    // choose does not go through run(), so the loop has to be drained here before looking.
    desktop_.loop.run_until_idle();
    EXPECT_EQ(desktop_.windows.calls(), c.calls) << c.id;
    EXPECT_EQ(desktop_.windows.events_for("other"), c.events) << c.id;
  }
  // None of the ids above may end the application; only the quit entry does.
  EXPECT_FALSE(desktop_.loop.exit_code().has_value());
}

TEST_F(TrayBindingsTest, QuitEndsTheLoopOrTheProcess) {
  setup_app(app_);
  ASSERT_TRUE(desktop_.tray.choose(desktop::kMainTrayId, "tray-quit"));
  // Normal case: quitting asks the main loop to end with code 0.
  EXPECT_EQ(desktop_.loop.exit_code(), 0);

  // Now the loop cannot take the exit request, which forces the second way of quitting.
  desktop_.loop.make_exit_undeliverable();
  // Stays empty until the hook is called, so "not called" differs from "called with 0".
  std::optional<int> ended;
  // The callback installed by setup_app builds its own services, so the hook is set on a local set
  // and the handler is called directly.
  desktop::TrayServices services = tray_services(app_);
  services.end_process = [&](int code) { ended = code; };
  desktop::on_tray_menu_event(services, "tray-quit");
  EXPECT_EQ(ended, 0);
}

TEST_F(TrayBindingsTest, ChatNotificationNeedsARealAlias) {
  struct Case {
    std::string payload;
    bool posted;
    std::string title;
  };
  // Blank means the same as for tray items: blanks, a tab or U+3000. Only the alias decides; an
  // empty title and body are still posted, and markup in the title is passed on unchanged.
  const std::vector<Case> cases = {
      {R"({"alias":"  ","title":"t","body":"b"})", false, ""},
      {R"({"alias":"\u3000\t","title":"t","body":"b"})", false, ""},
      {R"({"alias":"a","title":"","body":""})", true, ""},
      {R"({"alias":" a ","title":"x <b>&","body":"y"})", true, "x <b>&"},
  };
  for (const Case& c : cases) {
    // The notifier keeps the posts of earlier cases, so each case is measured against the count
    // before it.
    const std::size_t before = desktop_.notifier.posted().size();
    Answer a = run("show_chat_notification", c.payload);
    EXPECT_EQ(a.body(), "false") << c.payload;
    auto posted = desktop_.notifier.posted();
    ASSERT_EQ(posted.size(), before + (c.posted ? 1 : 0)) << c.payload;
    // Nothing was posted in this case, and in the first ones the list is empty, where back() would
    // be undefined.
    if (!c.posted) continue;
    EXPECT_EQ(posted.back().title, c.title);
    EXPECT_EQ(posted.back().app_name, "Ravo");
    EXPECT_EQ(posted.back().action_id, "default");
    EXPECT_EQ(posted.back().action_label, "打开");
    // setup_app does not run in this test, so this is not the identity it sets.
    EXPECT_EQ(desktop_.notifier.identity(), "top.pelmor.quillora.desktop");
  }
  // A notifier that cannot queue changes nothing for the page.
  desktop_.notifier.failures().fail("post", "queue full");
  EXPECT_EQ(run("show_chat_notification", R"({"alias":"a","title":"t","body":"b"})").body(),
            "false");
  // The alias is fine and the title is a number: the error names the argument that failed, and
  // nothing is posted.
  EXPECT_EQ(run("show_chat_notification", R"({"alias":"a","title":1,"body":"b"})").error_text(),
            "invalid args `title` for command `show_chat_notification`: invalid type: integer `1`, "
            "expected a string");
}

}  // namespace
}  // namespace ravo
