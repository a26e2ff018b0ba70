/*
 * Dispatches whole commands against a headless desktop and compares the answers as text, so key
 * order and error wording are part of what is checked. The fixture's tests need no Hub: their
 * requests end in argument reading or in a result that the operation reports itself. The last test
 * builds its own application around a fake Hub, sends it a run of huge arguments, and then times
 * one ordinary call.
 */
#include "app/local_ipc_bindings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/app_handle.h"
#include "app/bindings_test_fixture.h"
#include "app/dispatcher.h"
#include "app/invocation.h"
#include "common/executor.h"
#include "desktop/tray_model_state.h"
#include "local_node/fake_hub_for_tests.h"
#include "platform/headless/headless_platform.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace ravo {
namespace {

using platform::headless::HeadlessPlatform;

class LocalIpcCommand : public ::testing::Test {
 protected:
  LocalIpcCommand()
      : executor_(1, 2), app_(testing::headless_app_handle(desktop_, tray_model_, executor_)) {}

  // Takes a ready payload rather than text, so that a test can also send a bytes payload.
  Answer call(Payload payload) {
    return testing::dispatch_for_one_answer(desktop_, app_, "local_ipc_command",
                                            std::move(payload));
  }
  // The text must be valid JSON, since the parse result is released without a check.
  Answer call_json(std::string_view text) {
    return call(Payload::parse_json(text).release_value());
  }

  // The order matters: app_ is built from the three members above it, so it comes last and is
  // destroyed first.
  HeadlessPlatform desktop_;
  desktop::TrayModelState tray_model_;
  Executor executor_;
  AppHandle app_;
};

// The requests here fail while `req` is being read, before the binder hands a job to the executor.
TEST_F(LocalIpcCommand, ArgumentErrorsAreTheOnlyFailures) {
  struct Case {
    std::string payload;
    std::string error;
  };
  // The rows cover an absent `req`, an absent field, an op in the wrong case and a repeated key.
  // The repeated key is refused even though both values are equal, so parsing the payload must not
  // quietly keep just one of them.
  const std::vector<Case> cases = {
      {R"({})", "invalid args `req` for command `local_ipc_command`: command local_ipc_command "
                "missing required key req"},
      {R"({"req":{"op":"connect","node_id":"n1","server_url":"u"}})",
       "invalid args `req` for command `local_ipc_command`: missing field `token`"},
      {R"({"req":{"op":"Connect"}})", "invalid args `req` for command `local_ipc_command`: unknown "
                                      "variant `Connect`, expected one of `connect`, "
                                      "`status`, `interrupt`, `stop`, `disconnect`, `clear_scope`"},
      {R"({"req":{"op":"clear_scope"},"req":{"op":"clear_scope"}})",
       "invalid args `req` for command `local_ipc_command`: duplicate field `req`"},
  };
  for (const Case& c : cases) {
    const Answer answer = call_json(c.payload);
    EXPECT_FALSE(answer.ok()) << c.payload;
    EXPECT_EQ(answer.error_text(), c.error) << c.payload;
  }
  // The bytes would read as an empty JSON object, but the kind of payload decides: the error
  // differs from the one for `{}` sent as JSON.
  const Answer bytes = call(Payload::bytes("{}"));
  EXPECT_EQ(bytes.error_text(), "invalid args `req` for command `local_ipc_command`: command "
                                "local_ipc_command expected a value for key "
                                "req but the IPC call used a bytes payload");
}

TEST_F(LocalIpcCommand, ResultIsAJsonValueInItsOwnOrder) {
  const Answer cleared = call_json(R"({"req":{"op":"clear_scope","scope":null}})");
  ASSERT_TRUE(cleared.ok()) << cleared.error_text();
  // An object that sorts its keys would put `matched` before `ok`, and this comparison would fail.
  EXPECT_EQ(cleared.body(), R"({"ok":true,"matched":true,"supported":true})");
  // The request may also be an array, with the op first and its fields by position. The blank node
  // id is refused inside the result record, with `ok` false, and not as a failed command.
  const Answer refused = call_json(R"({"req":["disconnect","  "]})");
  EXPECT_EQ(
      refused.body(),
      R"({"ok":false,"matched":false,"supported":true,"code":"invalid_node_id","error":"非法 node_id"})");
}

TEST(LocalNodeCommandsUnderOversizedArguments, AnOrdinaryCallStillAnswersPromptly) {
  // A 10 MB token went to the Hub as a header curl could not build; every
  // later Hub request then waited in curl, beyond its time-out, for a
  // connection no transfer used.
  testing::TempDir home;
  testing::ScopedEnv env;
  // Set before the application exists, so that the commands find an empty temporary home.
  env.set("HOME", home.str());
  local_node::testing::FakeHub hub;
  hub.script("tok", "*", {200, R"({"nodes":[{"node_id":"n1"}]})", 0});
  HeadlessPlatform desktop;
  desktop::TrayModelState tray_model;
  Executor executor(2, 64);
  AppHandle app = testing::headless_app_handle(desktop, tray_model, executor);

  const std::string big(10 * 1024 * 1024, 'x');
  // Starts from a complete request and replaces one field. With "token" and `big`, the node,
  // server and network stay ordinary and the token alone is 10 MB; an empty field name changes
  // nothing.
  auto request = [&](std::string_view op, std::string_view field, const std::string& value) {
    nlohmann::ordered_json req{{"op", op},
                               {"node_id", "n1"},
                               {"server_url", hub.url()},
                               {"token", "tok"},
                               {"network_id", "net"}};
    if (!field.empty()) req[std::string(field)] = value;
    return Payload::parse_json(nlohmann::ordered_json{{"req", req}}.dump()).release_value();
  };
  struct Call {
    std::string command;
    std::string op;
    std::string field;
  };
  // Two commands take part, because the timed call must stay quick whichever of them sent the huge
  // value.
  const std::vector<Call> burst = {
      {"local_ipc_command", "connect", "node_id"},
      {"local_ipc_command", "connect", "server_url"},
      {"local_ipc_command", "connect", "token"},
      {"local_ipc_command", "connect", "network_id"},
      {"local_ipc_command", "status", "token"},
      {"read_local_node_resource", "list_skills", "token"},
      {"read_local_node_resource", "read_rules", "network_id"},
  };
  for (const Call& call : burst) {
    const Answer answer = testing::dispatch_for_one_answer(desktop, app, call.command,
                                                           request(call.op, call.field, big));
    // A refusal travels inside the answer's value, so this asks only that the call was neither an
    // argument error nor an internal one.
    EXPECT_TRUE(answer.ok()) << call.command << " " << call.field;
  }
  // The clock starts after the burst has been answered, so the limit applies to the ordinary call
  // alone.
  const auto start = std::chrono::steady_clock::now();
  // The explicit length 3 keeps the NUL inside the network id; built from the literal alone, the
  // string would end after "a".
  const Answer ordinary = testing::dispatch_for_one_answer(
      desktop, app, "local_ipc_command", request("connect", "network_id", std::string("a\0b", 3)));
  EXPECT_TRUE(ordinary.ok()) << ordinary.error_text();
  // Well inside the Hub check's own 8 s.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

}  // namespace
}  // namespace ravo
