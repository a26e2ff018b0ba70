#include "app/local_ipc_bindings.h"

#include <gtest/gtest.h>

#include <thread>

#include "app/app_handle.h"
#include "app/bindings_test_fixture.h"
#include "app/dispatcher.h"
#include "app/invocation.h"
#include "common/executor.h"
#include "desktop/tray_model_state.h"
#include "platform/headless/headless_platform.h"

namespace ravo {
namespace {

using platform::headless::HeadlessPlatform;

class LocalIpcCommand : public ::testing::Test {
 protected:
  LocalIpcCommand()
      : executor_(1, 2),
        app_(testing::headless_app_handle(desktop_, tray_model_, executor_)) {}

  Answer call(Payload payload) {
    return testing::dispatch_for_one_answer(desktop_, app_, "local_ipc_command", std::move(payload));
  }
  Answer call_json(std::string_view text) { return call(Payload::parse_json(text).release_value()); }

  HeadlessPlatform desktop_;
  desktop::TrayModelState tray_model_;
  Executor executor_;
  AppHandle app_;
};

TEST_F(LocalIpcCommand, ArgumentErrorsAreTheOnlyFailures) {
  struct Case {
    std::string payload;
    std::string error;
  };
  const std::vector<Case> cases = {
      {R"({})", "invalid args `req` for command `local_ipc_command`: command local_ipc_command missing required key req"},
      {R"({"req":{"op":"connect","node_id":"n1","server_url":"u"}})",
       "invalid args `req` for command `local_ipc_command`: missing field `token`"},
      {R"({"req":{"op":"Connect"}})",
       "invalid args `req` for command `local_ipc_command`: unknown variant `Connect`, expected one of `connect`, "
       "`status`, `interrupt`, `stop`, `disconnect`, `clear_scope`"},
      {R"({"req":{"op":"clear_scope"},"req":{"op":"clear_scope"}})",
       "invalid args `req` for command `local_ipc_command`: duplicate field `req`"},
  };
  for (const Case& c : cases) {
    const Answer answer = call_json(c.payload);
    EXPECT_FALSE(answer.ok()) << c.payload;
    EXPECT_EQ(answer.error_text(), c.error) << c.payload;
  }
  const Answer bytes = call(Payload::bytes("{}"));
  EXPECT_EQ(bytes.error_text(),
            "invalid args `req` for command `local_ipc_command`: command local_ipc_command expected a value for key "
            "req but the IPC call used a bytes payload");
}

TEST_F(LocalIpcCommand, ResultIsAJsonValueInItsOwnOrder) {
  const Answer cleared = call_json(R"({"req":{"op":"clear_scope","scope":null}})");
  ASSERT_TRUE(cleared.ok()) << cleared.error_text();
  EXPECT_EQ(cleared.body(), R"({"ok":true,"matched":true,"supported":true})");
  const Answer refused = call_json(R"({"req":["disconnect","  "]})");
  EXPECT_EQ(refused.body(),
            R"({"ok":false,"matched":false,"supported":true,"code":"invalid_node_id","error":"非法 node_id"})");
}

}  // namespace
}  // namespace ravo
