// The four daemon rows through the dispatcher: which Hub each is bound to,
// its refusals, and that an identity-only scan reads no other argument.
#include "app/local_daemon_bindings.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/app_handle.h"
#include "app/bindings_test_fixture.h"
#include "app/dispatcher.h"
#include "app/login_shell_test_fixture.h"
#include "common/executor.h"
#include "desktop/tray_model_state.h"
#include "platform/headless/headless_platform.h"
#include "profiles/profile_test_fixtures.h"

namespace ravo {
namespace {

// The handle is built from the desktop, tray model and executor, so app_ is declared after them
// and destroyed before them. The data root and login shell come first, so they are in place before
// the rest and outlast it.
class LocalDaemonBindingsTest : public ::testing::Test {
 protected:
  LocalDaemonBindingsTest()
      : executor_(1, 1), app_(testing::headless_app_handle(desktop_, tray_model_, executor_)) {}

  Answer call(std::string_view name, std::string_view json_text) {
    auto payload = Payload::parse_json(json_text);
    EXPECT_TRUE(payload.ok());
    // A scan runs probes: more time than other commands.
    return testing::dispatch_for_one_answer(desktop_, app_, std::string(name),
                                            payload.release_value(), std::chrono::seconds(60));
  }

  // Unwraps two layers: the body is a JSON string, and its text is a JSON document of its own. The
  // ordered type keeps the keys as written, which the key comparison below relies on.
  static nlohmann::ordered_json record(const Answer& answer) {
    EXPECT_TRUE(answer.ok()) << answer.error_text();
    auto outer = nlohmann::json::parse(answer.body());
    return nlohmann::ordered_json::parse(outer.get<std::string>());
  }

  profiles::testing::ScopedDataRoot data_root_;
  ravo::testing::EmptyPathLoginShell login_shell_;
  platform::headless::HeadlessPlatform desktop_;
  desktop::TrayModelState tray_model_;
  Executor executor_;
  AppHandle app_;
};

// The address is malformed and the token is a number, so reading either one would turn this answer
// into an error.
TEST_F(LocalDaemonBindingsTest, IdentityOnlyReadsNoOtherArgument) {
  auto identity = record(call("local_daemon_scan_for_hub",
                              R"({"identityOnly":true,"serverUrl":"not a url","token":5})"));
  std::vector<std::string> keys;
  for (auto it = identity.begin(); it != identity.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"supported", "daemonName", "profileExists", "nodeId",
                                            "hostname", "localDaemonIds"}));
  EXPECT_EQ(identity["daemonName"], "local-daemon");
  EXPECT_EQ(identity["profileExists"], false);
}

TEST_F(LocalDaemonBindingsTest, RefusalsWithoutALocalHub) {
  struct Case {
    std::string_view command, payload, error;
  };
  // Each row is refused at a different point: no Hub is named at all; a blank address counts as
  // none and falls back to the missing local session; the scheme must be in lower case; a blank
  // token beside a named Hub is an error and does not fall back.
  const Case cases[] = {
      {"local_daemon_install", "{}",
       "本地 Hub 还没启动或没有会话;先切到 Local workspace 让本地 Hub 运行起来"},
      {"local_daemon_install_for_hub", R"({"serverUrl":"  "})",
       "本地 Hub 还没启动或没有会话;请先登录后再开启本机服务"},
      {"local_daemon_install_for_hub", R"({"serverUrl":"HTTP://hub","token":"t"})",
       "Hub 地址不合法，必须以 http:// 或 https:// 开头"},
      {"local_daemon_scan_for_hub", R"({"serverUrl":"http://hub","token":"  "})",
       "缺少当前账号登录凭据，请重新登录后再试"},
  };
  for (const auto& c : cases) {
    Answer a = call(c.command, c.payload);
    EXPECT_FALSE(a.ok()) << c.command << " " << c.payload;
    EXPECT_EQ(a.error_text(), c.error) << c.command << " " << c.payload;
  }
}

TEST_F(LocalDaemonBindingsTest, ScanIsBoundToTheNamedHubOrToNone) {
  auto none = record(call("local_daemon_scan_for_hub", "{}"));
  // Nothing is named and no local Hub has a session, so the scan succeeds with a null endpoint.
  EXPECT_TRUE(none["hubEndpoint"].is_null());
  auto named = record(
      call("local_daemon_scan_for_hub", R"({"serverUrl":" http://127.0.0.1:9// ","token":"t"})"));
  // The surrounding blanks and both trailing slashes are gone from the address that was passed in.
  EXPECT_EQ(named["hubEndpoint"], "http://127.0.0.1:9");
  const CommandRow* row = find_command("local_daemon_scan");
  ASSERT_NE(row, nullptr);
  auto payload = Payload::parse_json("{}");
  // Calls the row's binder directly on this thread, without the dispatcher, since this row answers
  // by its return value.
  auto local = row->sync(app_, *payload, *row);
  EXPECT_TRUE(record(local)["hubEndpoint"].is_null());
}

}  // namespace
}  // namespace ravo
