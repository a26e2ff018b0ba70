// The updater commands as pages call them: a check that registers its
// update as a resource of the calling window, download events for that
// window only, other windows' ids refused, and the unsupported answer.
#include "app/framework_update_commands.h"

#include <gtest/gtest.h>

#include "app/app_handle.h"
#include "app/bindings_test_fixture.h"
#include "app/framework_router.h"
#include "common/executor.h"
#include "desktop/tray_model_state.h"
#include "hub_http/loopback_test_servers.h"
#include "platform/headless/headless_platform.h"
#include "updater/relaunch.h"
#include "updater/testing/minisign_keys.h"
#include "updater/testing/release_fixtures.h"
#include "updater/update_signature.h"

namespace ravo {
namespace {
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Satisfies the router's constructor; a command that got through to the bodies would fail with "no
// bodies".
class NoBodies final : public FrameworkBodies {
 public:
  Result<Json> call(std::string_view, std::string_view, std::string_view, const Json&) override {
    return Error("no bodies");
  }
};

// A headless application with two windows and a loopback server offering a signed 0.2.765 release.
// The service reports 0.2.764 as the running version, so a check finds an update. A test that
// needs the updater calls use_service or use_loopback_service first.
class FrameworkUpdateCommandsTest : public ::testing::Test {
 protected:
  FrameworkUpdateCommandsTest()
      : executor_(1, 2), app_(testing::headless_app_handle(desktop_, tray_model_, executor_)),
        router_(bodies_, "test") {
    desktop_.windows.add_window("main");
    desktop_.windows.add_window("settings");
    fs::path file = dir_ / "a.tar.gz";
    updater::testing::write_release_archive(file,
                                            updater::testing::good_release_entries("0.2.765"));
    // The served bytes are read from the very file that is signed below, so the signature matches
    // the download.
    artifact_ = ravo::testing::read_file(file);
    // The signed comment carries the version, so it has to name the same one as the manifest.
    std::string signature = key_.sign(file, updater::expected_trusted_comment("0.2.765"));
    server_.server().Get(
        "/latest.json", [this, signature](const httplib::Request&, httplib::Response& res) {
          // Counted in both handlers, so that a test can prove a refusal happened without any
          // network use. The counter is atomic because the handlers run on the server's threads.
          ++requests_;
          Json m = {
              {"version", "0.2.765"},
              {"notes", "n"},
              {"platforms",
               {{"linux-x86_64", {{"url", server_.url("/a.tar.gz")}, {"signature", signature}}}}}};
          res.set_content(m.dump(), "application/json");
        });
    server_.server().Get("/a.tar.gz", [this](const httplib::Request&, httplib::Response& res) {
      ++requests_;
      res.set_content(artifact_, "application/gzip");
    });
    server_.start();
  }
  // The process-wide service holds hooks that point into this fixture, so it is dropped before the
  // members are destroyed.
  ~FrameworkUpdateCommandsTest() override { set_framework_updater_for_testing(nullptr); }

  // Wires the service as make_framework_updater does, but with a fixed running version and without
  // a log hook.
  void use_service(const fs::path& exe, updater::UpdaterSettings settings) {
    updater::UpdaterService::Hooks hooks;
    hooks.run_blocking = [this](UniqueTask task) { executor_.spawn_blocking(std::move(task)); };
    hooks.emit = [this](const std::string& view, std::string name, std::string payload) {
      (void)app_.events.emit(std::move(name), std::move(payload),
                             platform::EventTarget::window(view));
    };
    set_framework_updater_for_testing(
        std::make_unique<updater::UpdaterService>(exe, std::move(settings), "0.2.764", hooks));
  }
  void use_loopback_service() {
    use_service(root_.executable(), updater::testing::loopback_settings(
                                        {server_.url("/latest.json")}, key_.public_key()));
  }

  // Calls answer_update_command directly and passes its return value on, so the dispatcher is not
  // involved. The label decides which window the command seems to come from.
  Answer call(std::string_view name, std::string_view json_text, std::string label = "main") {
    return testing::one_answer(desktop_, std::string(name), Payload::parse_json(json_text).value(),
                               label, [this](Invocation& invocation) {
                                 return answer_update_command(app_, router_, invocation);
                               });
  }

  // The order of these members matters: app_ is built from the three above it and router_ from
  // bodies_.
  platform::headless::HeadlessPlatform desktop_;
  desktop::TrayModelState tray_model_;
  Executor executor_;
  AppHandle app_;
  NoBodies bodies_;
  FrameworkRouter router_;
  updater::testing::MinisignKey key_;
  ravo::testing::TempDir dir_;
  updater::testing::InstallRoot root_;
  hub_http::testing::LoopbackHttpServer server_;
  std::string artifact_;
  std::atomic<int> requests_{0};
};

TEST_F(FrameworkUpdateCommandsTest, CheckThenInstallWithEventsForTheCallingWindow) {
  use_loopback_service();
  Answer found = call("plugin:updater|check", R"({"timeout":20000})");
  ASSERT_TRUE(found.ok()) << found.error_text();
  Json answer = Json::parse(found.body());
  EXPECT_EQ(answer["version"], "0.2.765");
  EXPECT_EQ(answer["currentVersion"], "0.2.764");
  EXPECT_EQ(answer["notes"], "n");
  std::uint32_t rid = answer["rid"].get<std::uint32_t>();
  const std::string rid_args = fmt::format(R"({{"rid":{}}})", rid);

  // The settings window passes the grant check but does not own the id. The refusal leaves the
  // update in place, as the same id works for main right after.
  Answer foreign = call("plugin:updater|download_and_install", rid_args, "settings");
  ASSERT_FALSE(foreign.ok());
  EXPECT_EQ(foreign.error_text(), fmt::format("invalid resource id {}", rid));

  Answer done = call("plugin:updater|download_and_install", rid_args);
  ASSERT_TRUE(done.ok()) << done.error_text();
  EXPECT_EQ(done.body(), "null");
  // Events travel through the main loop, so it is drained before they are counted.
  desktop_.loop.run_until_idle();
  EXPECT_EQ(root_.current_target(), "versions/0.2.765");
  auto events = desktop_.windows.events_for("main");
  // At least Started, one event in between and Finished.
  ASSERT_GE(events.size(), 3u);
  for (const auto& e : events) EXPECT_EQ(e.name, fmt::format("updater:download:{}", rid));
  EXPECT_EQ(Json::parse(events.front().payload_json)["event"], "Started");
  EXPECT_EQ(Json::parse(events.back().payload_json)["event"], "Finished");
  EXPECT_TRUE(desktop_.windows.events_for("settings").empty());

  // The page closes the resource through the router.
  EXPECT_TRUE(router_.route("plugin:resources|close", "main", Json{{"rid", rid}}).ok());
  // Closing the resource ran the callback that check registered, which made the service forget the
  // update; the id is now as unknown as one never issued.
  Answer closed = call("plugin:updater|install", rid_args);
  EXPECT_EQ(closed.error_text(), fmt::format("invalid resource id {}", rid));
}

TEST_F(FrameworkUpdateCommandsTest, BadArgumentsAreRefused) {
  use_loopback_service();
  EXPECT_EQ(call("plugin:updater|download", R"({"rid":"x"})").error_text(), "invalid resource id");
  EXPECT_EQ(call("plugin:updater|install", R"({})").error_text(), "invalid resource id");
  // A negative number is not an unsigned one, so it fails the type test before the range is looked
  // at.
  EXPECT_EQ(call("plugin:updater|check", R"({"timeout":-1})").error_text(),
            "invalid update check timeout");
  // The empty arguments would be valid for a check; the unknown window alone causes the refusal.
  EXPECT_EQ(call("plugin:updater|check", R"({})", "unknown-window").error_text(),
            "Command updater|check not allowed by ACL");
  EXPECT_EQ(requests_, 0);
}

TEST_F(FrameworkUpdateCommandsTest, NothingBuiltInAnswersUnsupportedWithoutNetwork) {
  use_service(root_.executable(), updater::UpdaterSettings{});
  const std::string text = "updater unsupported: no update endpoints or key are built in";
  EXPECT_EQ(call("plugin:updater|check", R"({"timeout":20000})").error_text(), text);
  // Id 1 was never issued, yet the answer is the unsupported text, because support is tested
  // before the id.
  for (std::string_view command : {"download", "install", "download_and_install"}) {
    EXPECT_EQ(call(fmt::format("plugin:updater|{}", command), R"({"rid":1})").error_text(), text);
  }
  EXPECT_EQ(requests_, 0);
}

TEST_F(FrameworkUpdateCommandsTest, RestartAnswersThenEndsTheLoopWithARelaunchPending) {
  // This copy is a build-tree binary: it relaunches the path it started from.
  Answer restarted = call("plugin:process|restart", "{}");
  ASSERT_TRUE(restarted.ok()) << restarted.error_text();
  EXPECT_EQ(restarted.body(), "null");
  // The loop was asked to end with code 0, after the answer above had been sent.
  EXPECT_EQ(desktop_.loop.exit_code(), 0);
  EXPECT_TRUE(updater::relaunch_requested());
  // Not this test binary again: the exit path would start it.
  updater::request_relaunch("/bin/true", {});
  // Running the pending relaunch also clears it, which the last expectation of this test relies
  // on.
  EXPECT_EQ(updater::run_requested_relaunch(), 0);
  EXPECT_EQ(call("plugin:process|restart", "{}", "unknown-window").error_text(),
            "Command process|restart not allowed by ACL");
  // Holds only if the refused restart left no new request behind.
  EXPECT_FALSE(updater::relaunch_requested());
}

TEST_F(FrameworkUpdateCommandsTest, RestartSeamRecordsTheCheckedTargetAndKeepsRunning) {
  std::vector<fs::path> recorded;
  auto record = [&recorded](const fs::path& target) { recorded.push_back(target); };
  // A per-user installation relaunches through its stable launcher.
  set_restart_seam_for_testing(RestartSeam{root_.executable(), record});
  Answer restarted = call("plugin:process|restart", "{}");
  ASSERT_TRUE(restarted.ok()) << restarted.error_text();
  // The seam names the executable inside the installation, but the recorded target goes through
  // the `current` link, so a relaunch starts whichever version is installed by then.
  EXPECT_EQ(recorded, std::vector<fs::path>{root_.root() / "current" / "bin" / "quillora-desktop"});
  // Neither a pending relaunch nor an exit code: the seam returns before both steps.
  EXPECT_FALSE(updater::relaunch_requested());
  EXPECT_FALSE(desktop_.loop.exit_code().has_value());
  // The product's pre-flight still runs: a target that is gone is refused.
  set_restart_seam_for_testing(RestartSeam{dir_ / "missing" / "quillora-desktop", record});
  // rfind with position 0 tests for a prefix; the rest of the text depends on the temporary
  // directory.
  EXPECT_EQ(call("plugin:process|restart", "{}").error_text().rfind("could not relaunch ", 0), 0u);
  // Still the one entry from the first restart, as the check fails before the recorder is called.
  EXPECT_EQ(recorded.size(), 1u);
  // The seam is process-wide and its recorder refers to a local vector, so it must be removed
  // before the test returns.
  set_restart_seam_for_testing(std::nullopt);
}

}  // namespace
}  // namespace ravo
