/*
 * Checks the tray panel against a headless desktop: the placement arithmetic and icon rectangle as
 * pure functions, then clicks fed to on_tray_icon_event and the results read back from the
 * recorded windows. The fixture's tests share one pattern: build a left release, alter a field or
 * inject a failure by operation name, send the event, then look at the window state, the ordered
 * call list or stderr. Toggling depends on the state left by earlier clicks, so the order of
 * events within a test matters.
 */
#include "app/tray_panel.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "app/app_handle.h"
#include "common/executor.h"
#include "desktop/tray_model_state.h"
#include "platform/headless/headless_platform.h"

namespace ravo {
namespace {

using platform::LogicalPosition;
using platform::LogicalSize;
using platform::Monitor;
using platform::PhysicalPosition;
using platform::PhysicalSize;
using platform::TrayIconEvent;

// In the first case the icon's centre is 1000 + 24/2 = 1012, less half the panel (300) gives x
// 712, and y is 0 + 22 + 8 = 30. Near the right edge x would be 1762 but is held at 1920 - 300 - 8
// = 1612. In the lower half y is 1050 - 420 - 8 = 622.
TEST(PlaceTrayPanel, FollowsTheIconAndStaysOnTheMonitor) {
  struct Case {
    const char* what;
    PanelPlacementInput in;
    PhysicalPosition expected;
  } cases[] = {
      {"menu bar icon on a 2x screen",
       {{600, 840}, {1000, 0}, {24, 22}, {0, 0}, {2880, 1800}},
       {712, 30}},
      {"near the right edge", {{300, 420}, {1900, 0}, {24, 24}, {0, 0}, {1920, 1080}}, {1612, 32}},
      {"lower half opens above",
       {{300, 420}, {1000, 1050}, {24, 24}, {0, 0}, {1920, 1080}},
       {862, 622}},
      {"fallback screen", {{300, 420}, {0, 0}, {0, 0}, {0, 0}, {1920, 1080}}, {8, 8}},
      {"panel larger than the monitor",
       {{3000, 2000}, {500, 0}, {24, 24}, {0, 0}, {1920, 1080}},
       {8, 8}},
      {"monitor at negative x",
       {{300, 420}, {-1000, 0}, {24, 24}, {-1920, 0}, {1920, 1080}},
       {-1138, 32}},
      {"odd halves truncate", {{301, 420}, {1001, 0}, {25, 21}, {0, 0}, {1920, 1080}}, {863, 29}},
  };
  for (const Case& c : cases) EXPECT_EQ(place_tray_panel(c.in), c.expected) << c.what;
}

TEST(IconRect, TruncatesLogicalPositionsAndRoundsLogicalSizes) {
  TrayIconEvent event;
  event.icon_position = LogicalPosition{-10.9, 24.5};
  event.icon_size = LogicalSize{24.5, 21.4};
  EXPECT_EQ(icon_position_of(event), (PhysicalPosition{-10, 24}));
  EXPECT_EQ(icon_size_of(event), (PhysicalSize{25, 21}));
}

class TrayPanelTest : public ::testing::Test {
 protected:
  TrayPanelTest()
      : executor(1, 1), app{desktop.loop,    desktop.windows, desktop.tray,      desktop.notifier,
                            desktop.opener,  desktop.dialogs, desktop.clipboard, desktop.secrets,
                            desktop.emitter, tray_model,      executor} {
    desktop.windows.add_window("main");
  }

  // Sets the icon rectangle alone; button, kind and state keep the event's defaults, which must
  // amount to a left release. Tests derive other events by changing one field.
  static TrayIconEvent left_release() {
    TrayIconEvent e;
    e.icon_position = PhysicalPosition{1000, 0};
    e.icon_size = PhysicalSize{24, 22};
    return e;
  }

  // False both for a panel never created and for one that is hidden; tests that need to tell them
  // apart ask exists() as well.
  bool panel_visible() {
    const auto* w = desktop.windows.window(kTrayPanelLabel);
    return w != nullptr && w->visible;
  }

  platform::headless::HeadlessPlatform desktop;
  desktop::TrayModelState tray_model;
  Executor executor;
  // Built from the members above, so it has to stay declared after them: members are initialised
  // in declaration order.
  AppHandle app;
};

TEST_F(TrayPanelTest, OnlyALeftReleaseActs) {
  TrayIconEvent right = left_release();
  right.button = TrayIconEvent::Button::kRight;
  TrayIconEvent twice = left_release();
  twice.kind = TrayIconEvent::Kind::kDoubleClick;
  TrayIconEvent press = left_release();
  press.state = TrayIconEvent::ButtonState::kDown;
  for (const TrayIconEvent& e : {right, twice, press}) on_tray_icon_event(app, e);
  // A show would have created the window, so its absence proves that none of the three events
  // acted.
  EXPECT_FALSE(desktop.windows.exists(kTrayPanelLabel));
}

TEST_F(TrayPanelTest, ReleasesToggleAndFocusLossHides) {
  desktop.windows.set_monitor(Monitor{"m", {0, 0}, {2880, 1800}, 2.0});
  on_tray_icon_event(app, left_release());
  const auto* panel = desktop.windows.window(kTrayPanelLabel);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->options.url, "index.html?tray=1");
  EXPECT_FALSE(panel->options.resizable);
  EXPECT_FALSE(panel->options.decorations);
  EXPECT_TRUE(panel->options.always_on_top);
  // Created hidden and shown by a separate call, hence false here while panel_visible() is true.
  EXPECT_FALSE(panel->options.visible);
  EXPECT_TRUE(panel_visible());
  EXPECT_TRUE(panel->focused);
  ASSERT_TRUE(panel->position.has_value());

  on_tray_icon_event(app, left_release());
  EXPECT_FALSE(panel_visible());

  on_tray_icon_event(app, left_release());
  EXPECT_TRUE(panel_visible());
  desktop.windows.lose_focus(kTrayPanelLabel);
  EXPECT_FALSE(panel_visible());
  // Drops the placements recorded by earlier shows, so the search below can match only the one
  // made by the next click.
  desktop.windows.clear_calls();
  on_tray_icon_event(app, left_release());
  EXPECT_TRUE(panel_visible());
  // Re-placed on the way back.
  const auto& calls = desktop.windows.calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "set_physical_position tray-panel"), calls.end());
}

TEST_F(TrayPanelTest, TheClicksActivationTokenReachesThePanelBeforeItShows) {
  TrayIconEvent with_token = left_release();
  with_token.activation_token = "kwin-7_TIME123";
  on_tray_icon_event(app, with_token);
  const auto& calls = desktop.windows.calls();
  // Index of the first matching call, or calls.size() when there is none, which is what the
  // assertion below rules out for the token.
  auto at = [&](const char* call) {
    return std::find(calls.begin(), calls.end(), call) - calls.begin();
  };
  ASSERT_LT(at("set_startup_id tray-panel"), static_cast<std::ptrdiff_t>(calls.size()));
  EXPECT_LT(at("set_startup_id tray-panel"), at("show tray-panel"));
  EXPECT_LT(at("show tray-panel"), at("focus tray-panel"));
  EXPECT_EQ(desktop.windows.window(kTrayPanelLabel)->startup_id, "kwin-7_TIME123");

  // Hiding uses no token; a click without one hands none over.
  for (const TrayIconEvent& e : {with_token, left_release()}) {
    // The first pass hides the visible panel and the second shows it again; clearing before each
    // keeps earlier token calls out of the count.
    desktop.windows.clear_calls();
    on_tray_icon_event(app, e);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "set_startup_id tray-panel"), 0);
  }
  EXPECT_TRUE(panel_visible());
}

TEST_F(TrayPanelTest, AFailedCreateIsReportedAndRetried) {
  desktop.windows.failures().fail("create", "no display");
  ::testing::internal::CaptureStderr();
  on_tray_icon_event(app, left_release());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[tray] panel create failed: no display\n");
  EXPECT_FALSE(desktop.windows.exists(kTrayPanelLabel));
  desktop.windows.failures().clear("create");
  on_tray_icon_event(app, left_release());
  EXPECT_TRUE(panel_visible());
}

TEST_F(TrayPanelTest, WindowOperationFailuresDoNotStopTheShow) {
  for (const char* op : {"is_visible", "set_logical_size", "outer_physical_size", "monitor_of",
                         "set_physical_position"})
    desktop.windows.failures().fail(op, "broken");
  on_tray_icon_event(app, left_release());
  EXPECT_TRUE(panel_visible());
}

// setup_app returns nothing, so stderr is where the failure shows. No panel exists afterwards
// because a click creates it, not the setup.
TEST_F(TrayPanelTest, SetupReportsATrayFailureAndGoesOn) {
  desktop.tray.failures().fail("create", "no status area");
  ::testing::internal::CaptureStderr();
  setup_app(app);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[tray] init failed: no status area\n");
  EXPECT_FALSE(desktop.windows.exists(kTrayPanelLabel));
}

}  // namespace
}  // namespace ravo
