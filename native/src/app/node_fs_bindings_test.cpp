/*
 * Calls the node-file commands through the dispatcher with a node id that is refused early, which
 * shows each command's reply shape and argument errors with no Hub running. Answers are compared
 * as whole text, so key order counts. The last test leaves the dispatcher out and calls the opener
 * function directly from a second thread.
 */
#include "app/node_fs_bindings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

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

// The node-file commands through the dispatcher, up to the checks that need
// neither a Hub nor a node.
class NodeFsCommands : public ::testing::Test {
 protected:
  NodeFsCommands()
      : executor_(1, 2), app_(testing::headless_app_handle(desktop_, tray_model_, executor_)) {}

  // The parse is checked first, so a badly written test row is reported with its own text.
  Answer call(const std::string& command, std::string_view args) {
    auto payload = Payload::parse_json(args);
    EXPECT_TRUE(payload.ok()) << args;
    return testing::dispatch_for_one_answer(desktop_, app_, command, payload.release_value());
  }

  // Declared first, so the data root is in place before the application is built and is removed
  // after it is gone. app_ is last because it is built from the members above it.
  profiles::testing::ScopedDataRoot data_root_;
  HeadlessPlatform desktop_;
  desktop::TrayModelState tray_model_;
  Executor executor_;
  AppHandle app_;
};

// A run of fields without braces, to be spliced into a `req` object: the first row below becomes
// {"req":{"node_id":"a/b",...,"local_rel_path":"a"}}. The slash is what makes the node id
// unacceptable.
const std::string kBadNode = R"("node_id":"a/b","server_url":"http://127.0.0.1:9","token":"t")";

TEST_F(NodeFsCommands, UnmatchedAnswersWithoutAHub) {
  struct Row {
    std::string command;
    std::string args;
    std::string answer;
  };
  // An unmatched node is a normal value in every command, but the empty part differs: `tasks` is
  // an empty object for reply attachments, while `file` and `error` are null for a resource read.
  const Row rows[] = {
      {"reveal_local_node_file", R"({"req":{)" + kBadNode + R"(,"local_rel_path":"a"}})",
       R"({"matched":false,"ok":false,"exists":false})"},
      {"open_local_node_file", R"({"req":{)" + kBadNode + R"(,"local_rel_path":"a"}})",
       R"({"matched":false,"ok":false,"exists":false})"},
      {"read_local_node_binary",
       R"({"req":{)" + kBadNode + R"(,"local_rel_path":"a","max_bytes":5}})",
       R"({"matched":false,"ok":false,"exists":false})"},
      {"read_local_node_reply_attachments", R"({"req":{)" + kBadNode + "}}",
       R"({"matched":false,"ok":false,"tasks":{}})"},
      {"stage_local_node_attachment", R"({"req":{)" + kBadNode + R"(,"file_name":"f"}})",
       R"({"matched":false,"ok":false})"},
      {"read_local_node_resource", R"({"req":{"op":"read_file",)" + kBadNode + R"(,"path":"a"}})",
       R"({"op":"read_file","matched":false,"file":null,"error":null})"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.command);
    const Answer answer = call(row.command, row.args);
    ASSERT_TRUE(answer.ok()) << answer.error_text();
    EXPECT_EQ(answer.body(), row.answer);
  }
  // The reveal row must have stopped before it reached the desktop.
  EXPECT_TRUE(desktop_.opener.revealed().empty());
}

TEST_F(NodeFsCommands, ArgumentErrorsCarryTheCommandFrame) {
  struct Row {
    std::string command;
    std::string args;
    std::string error;
  };
  // The first two rows also carry the bad node id, yet the missing field is what gets reported:
  // the request is read completely before the id is looked at.
  const Row rows[] = {
      {"open_local_node_file", R"({"req":{)" + kBadNode + "}}",
       "invalid args `req` for command `open_local_node_file`: missing field `local_rel_path`"},
      {"read_local_node_resource", R"({"req":{)" + kBadNode + "}}",
       "invalid args `req` for command `read_local_node_resource`: missing field `op`"},
      {"stage_local_node_attachment", "{}",
       "invalid args `req` for command `stage_local_node_attachment`: command "
       "stage_local_node_attachment "
       "missing required key req"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.command);
    const Answer answer = call(row.command, row.args);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error_text(), row.error);
  }
}

TEST_F(NodeFsCommands, OpenerCallsNeverWaitForTheMainLoop) {
  const auto opener = job_opener(desktop_.opener);
  // Only open_path is made to fail, so the two results below show that each action reaches its own
  // opener call.
  desktop_.opener.failures().fail("open_path", "no handler");
  // Empty until the thread stores a result, so a call that was never made can be told from one
  // that failed.
  std::optional<Result<void>> revealed;
  std::optional<Result<void>> opened;
  // The main loop is never run: a job that waited for it would hang here.
  std::thread job([&] {
    // The byte \xff is not valid UTF-8; a path must reach the opener byte for byte, without
    // conversion.
    revealed = opener(local_node_fs::OpenerAction::reveal, "/srv/a\xff");
    opened = opener(local_node_fs::OpenerAction::open, "/srv/b");
  });
  // The join must come before the results are read, since the thread writes them without a lock.
  job.join();
  ASSERT_TRUE(revealed && opened);
  EXPECT_TRUE(revealed->ok());
  ASSERT_TRUE(opened->is_error());
  EXPECT_EQ(opened->error(), "no handler");
  ASSERT_EQ(desktop_.opener.revealed().size(), 1u);
  EXPECT_EQ(desktop_.opener.revealed()[0], "/srv/a\xff");
}

}  // namespace
}  // namespace ravo
