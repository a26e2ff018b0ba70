// What the unread counts rest on in the real program on a real display
// (Xvfb): the tray a status area host reads over D-Bus follows every model
// the page pushes with tray_update, and the page sees its window hidden, the
// test of whether the user is looking at new messages.
#include "app/desktop_application.h"

#if RAVO_WITH_GUI

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_handle.h"
#include "app/main_window_test_fixture.h"
#include "desktop/tray_commands.h"
#include "desktop/tray_menu.h"
#include "platform/gtk/fake_desktop_bus.h"
#include "testing/run_binary.h"
#include "testing/temp_dir.h"

extern char** environ;

namespace ravo {
namespace {

namespace gtkp = platform::gtk;

// What a status area host shows of the tray: the tooltip's text, the label
// beside the icon, and the menu's top level, a disabled entry in brackets
// and a separator as "-".
struct HostView {
  std::string tooltip;
  std::string label;
  std::vector<std::string> menu;

  bool operator==(const HostView&) const = default;
};

void PrintTo(const HostView& v, std::ostream* os) {
  *os << "{tooltip \"" << v.tooltip << "\", label \"" << v.label << "\", menu [";
  for (const std::string& entry : v.menu) *os << " \"" << entry << "\"";
  *os << " ]}";
}

class UnreadWindowGuiTest : public testing::MainWindowTest {
 protected:
  GVariant* item_property(const char* name) {
    std::string error;
    GVariant* reply = bus_.call(owner_, "/StatusNotifierItem", "org.freedesktop.DBus.Properties",
                                "Get", g_variant_new("(ss)", "org.kde.StatusNotifierItem", name),
                                error);
    EXPECT_NE(reply, nullptr) << name << ": " << error;
    if (reply == nullptr) return nullptr;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    g_variant_unref(reply);
    return value;
  }

  HostView host_view() {
    HostView out;
    if (GVariant* tip = item_property("ToolTip")) {
      const gchar* text = nullptr;
      g_variant_get_child(tip, 2, "&s", &text);
      out.tooltip = text;
      g_variant_unref(tip);
    }
    if (GVariant* label = item_property("XAyatanaLabel")) {
      out.label = g_variant_get_string(label, nullptr);
      g_variant_unref(label);
    }
    std::string error;
    GVariant* layout = bus_.call(owner_, "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                                 g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)),
                                 error);
    EXPECT_NE(layout, nullptr) << error;
    if (layout == nullptr) return out;
    GVariant* root = g_variant_get_child_value(layout, 1);
    GVariant* children = g_variant_get_child_value(root, 2);
    for (gsize i = 0; i < g_variant_n_children(children); ++i) {
      GVariant* boxed = g_variant_get_child_value(children, i);
      GVariant* child = g_variant_get_variant(boxed);
      GVariant* props = g_variant_get_child_value(child, 1);
      const gchar* text = nullptr;
      const gchar* type = nullptr;
      gboolean enabled = TRUE;
      g_variant_lookup(props, "enabled", "b", &enabled);
      if (g_variant_lookup(props, "label", "&s", &text)) {
        out.menu.push_back(enabled ? std::string(text) : "[" + std::string(text) + "]");
      } else if (g_variant_lookup(props, "type", "&s", &type)) {
        out.menu.emplace_back(std::string(type) == "separator" ? "-" : type);
      }
      g_variant_unref(props);
      g_variant_unref(child);
      g_variant_unref(boxed);
    }
    g_variant_unref(children);
    g_variant_unref(root);
    g_variant_unref(layout);
    return out;
  }

  gtkp::testing::FakeDesktopBus bus_;
  // The tray's unique name on the bus, once it has registered.
  std::string owner_;
};

// Run by UnreadTrayGuiTest on a session bus of its own: the status area's
// name is one per bus, and other tests claim it too.
TEST_F(UnreadWindowGuiTest, DISABLED_TrayFollowsTheUnreadModelsThePagePushes) {
  ASSERT_EQ(bus_.error(), "");
  ASSERT_TRUE(bus_.serve_watcher());
  bus_.set_host_registered(true);
  open_main();
  ASSERT_TRUE(loop_.run_until([&] { return !bus_.registered_items().empty(); }, 10000));
  owner_ = bus_.owner_of(bus_.registered_items()[0]);
  ASSERT_FALSE(owner_.empty());

  const std::vector<std::string> tail = {"-", "打开 Ravo", "退出"};
  auto menu = [&](std::vector<std::string> chats) {
    chats.insert(chats.end(), tail.begin(), tail.end());
    return chats;
  };
  struct Step {
    const char* model;
    HostView shown;
  };
  // Counts rising, an agent read, then everything read. Equal counts in the
  // shell's order (bytes: Latin before Han), whatever order the page sent.
  const Step steps[] = {
      {R"({"total":0,"items":[]})", {"Ravo", "", menu({"[没有未读消息]"})}},
      {R"({"total":1,"items":[{"alias":"writer","count":1}]})",
       {"Ravo · 1 条未读", "1", menu({"1  writer"})}},
      {R"({"total":9,"items":[{"alias":"阿明","count":2},{"alias":"c","count":5},{"alias":"writer","count":2}]})",
       {"Ravo · 9 条未读", "9", menu({"5  c", "2  writer", "2  阿明"})}},
      {R"({"total":2,"items":[{"alias":"阿明","count":2}]})",
       {"Ravo · 2 条未读", "2", menu({"2  阿明"})}},
      {R"({"total":0,"items":[]})", {"Ravo", "", menu({"[没有未读消息]"})}},
  };
  for (const Step& step : steps) {
    ASSERT_EQ(call("tray_update", step.model), R"([200,"null"])") << step.model;
    // What a host reads once the page's call has been answered.
    EXPECT_EQ(host_view(), step.shown) << step.model;
  }

  // More unread chats than the menu lists: the rest as one entry.
  std::string items;
  for (std::size_t i = 0; i <= desktop::kTrayMenuChatLimit; ++i)
    items += (i ? "," : "") + std::string(R"({"alias":"a)") + std::to_string(i) + R"(","count":1})";
  ASSERT_EQ(call("tray_update", R"({"total":99,"items":[)" + items + "]}"), R"([200,"null"])");
  HostView many = host_view();
  EXPECT_EQ(many.tooltip, "Ravo · 99 条未读");
  ASSERT_EQ(many.menu.size(), desktop::kTrayMenuChatLimit + 1 + tail.size());
  EXPECT_EQ(many.menu[desktop::kTrayMenuChatLimit], "还有 1 个会话有未读…");
}

TEST(UnreadTrayGuiTest, TrayFollowsTheUnreadModelsThePagePushes) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  // A runtime directory of its own too: the page reads the keyring as it
  // boots, and a keyring started for the private bus would otherwise find
  // the outer session's daemon there and leave that read (and every command
  // queued behind it) waiting for the bus's 25 s timeout.
  testing::TempDir runtime;
  std::filesystem::permissions(runtime.path(), std::filesystem::perms::owner_all);
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (!std::string_view(*e).starts_with("XDG_RUNTIME_DIR=")) env.emplace_back(*e);
  }
  env.push_back("XDG_RUNTIME_DIR=" + runtime.str());
  auto run = testing::run_binary(
      {"dbus-run-session", "--", self,
       "--gtest_filter=UnreadWindowGuiTest.DISABLED_TrayFollowsTheUnreadModelsThePagePushes",
       "--gtest_also_run_disabled_tests"},
      env);
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run->exit_code(), 0) << run->out << run->err;
  EXPECT_NE(run->out.find("[  PASSED  ] 1 test"), std::string::npos) << run->out;
}

TEST_F(UnreadWindowGuiTest, HidingTheMainWindowHidesItsPage) {
  open_main();
  GtkWindow* window = application_->shell().gtk_window("main");
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(loop_.run_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }, 5000));
  auto visibility = [&] { return eval("return [document.visibilityState, window.__seen];"); };
  eval("window.__seen = [];"
       "document.addEventListener('visibilitychange', () => "
       "window.__seen.push(document.visibilityState));");
  ASSERT_EQ(visibility(), R"(["visible",[]])");

  // Hidden the way the page hides it, shown again as the tray's "open" does.
  ASSERT_EQ(call("plugin:window|hide", R"({"label":"main"})"), R"([200,"null"])");
  EXPECT_TRUE(loop_.run_until([&] { return visibility() == R"(["hidden",["hidden"]])"; }, 5000))
      << visibility();
  desktop::show_main_window(application_->app().windows);
  EXPECT_TRUE(
      loop_.run_until([&] { return visibility() == R"(["visible",["hidden","visible"]])"; }, 5000))
      << visibility();
}

}  // namespace
}  // namespace ravo

#endif
