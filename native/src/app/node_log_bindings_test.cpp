/*
 * Sends read_node_log requests through the dispatcher with an empty data root, so no profile can
 * vouch for a node. One test collects the requests that fail, the other those that still get a
 * normal, empty answer.
 */
#include "app/node_log_bindings.h"

#include <gtest/gtest.h>

#include "app/app_handle.h"
#include "app/bindings_test_fixture.h"
#include "app/dispatcher.h"
#include "common/executor.h"
#include "desktop/tray_model_state.h"
#include "platform/headless/headless_platform.h"
#include "profiles/profile_test_fixtures.h"

namespace ravo {
namespace {

using platform::headless::HeadlessPlatform;

// read_node_log through the dispatcher, without any desktop profile.
class NodeLogCommand : public ::testing::Test {
 protected:
  NodeLogCommand()
      : executor_(1, 2), app_(testing::headless_app_handle(desktop_, tray_model_, executor_)) {}

  // Reports text that is not valid JSON before releasing the payload, so a mistake in a row is not
  // taken for a command error.
  Answer call(std::string_view args) {
    auto payload = Payload::parse_json(args);
    EXPECT_TRUE(payload.ok()) << args;
    return testing::dispatch_for_one_answer(desktop_, app_, "read_node_log",
                                            payload.release_value());
  }

  // Comes first so that the application is built, and later destroyed, while the data root is in
  // place.
  profiles::testing::ScopedDataRoot data_root_;
  HeadlessPlatform desktop_;
  desktop::TrayModelState tray_model_;
  Executor executor_;
  AppHandle app_;
};

TEST_F(NodeLogCommand, ArgumentErrorsCarryTheCommandFrame) {
  struct Row {
    const char* args;
    const char* error;
  };
  // All rows but the last fail while `req` is read and carry the argument frame. The last is well
  // formed: its error comes from the operation, so it arrives bare. The `watch_stop` row shows
  // that a field belonging to another op is refused, not ignored.
  const Row rows[] = {
      {R"({})", "invalid args `req` for command `read_node_log`: command read_node_log missing "
                "required key req"},
      {R"({"req":{"op":"read"}})",
       "invalid args `req` for command `read_node_log`: missing field `node_id`"},
      {R"({"req":{"op":"tail"}})", "invalid args `req` for command `read_node_log`: unknown "
                                   "variant `tail`, expected one of `read`, "
                                   "`watch_start`, `watch_stop`, `list_authorized`"},
      {R"({"req":{"op":"watch_stop","watch_id":"w","node_id":"n"}})",
       "invalid args `req` for command `read_node_log`: unknown field `node_id`, expected "
       "`watch_id`"},
      {R"({"req":{"op":"read","node_id":"n","lines":-1}})",
       "invalid args `req` for command `read_node_log`: invalid value: integer `-1`, expected u64"},
      {R"({"req":{"op":"watch_start","watch_id":"w","node_id":"n"}})", "local_node_not_verified"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args);
    const Answer answer = call(row.args);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error_text(), row.error);
  }
}

TEST_F(NodeLogCommand, AnswersWithoutAnyProfile) {
  // A null `lines` is accepted, unlike the -1 above.
  Answer read = call(R"({"req":{"op":"read","node_id":"n1","lines":null}})");
  ASSERT_TRUE(read.ok()) << read.error_text();
  const std::string prefix =
      R"({"op":"read","matched":false,"files":[],"lines":[],"truncated":false,"matched_count":0,)"
      R"("has_more":false,"next_cursor":null,"now_ts":)";
  // The body goes on with the current time, which changes with each run, so only the text before
  // it is compared.
  EXPECT_EQ(read.body().substr(0, prefix.size()), prefix);
  // An op without fields can be sent as a one-element array. The reply's `op` is its own name, not
  // the request's.
  EXPECT_EQ(call(R"({"req":["list_authorized"]})").body(),
            R"({"op":"authorized_nodes","nodes":[]})");
  // Stopping a watch that was never started succeeds and repeats the id, so a caller may stop
  // without knowing whether the watch exists.
  EXPECT_EQ(call(R"({"req":{"op":"watch_stop","watch_id":"never"}})").body(),
            R"({"op":"watch_stopped","watch_id":"never"})");
}

}  // namespace
}  // namespace ravo
