// The local Hub rows end to end against the stand-in Hub: the record texts
// travel as JSON strings, payloads are ignored, the logs folder is opened.
#include "app/local_hub_bindings.h"

#include <sys/stat.h>

#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/app_handle.h"
#include "app/bindings_test_fixture.h"
#include "app/command_bindings.h"
#include "app/command_table.h"
#include "app/invocation.h"
#include "common/executor.h"
#include "desktop/tray_model_state.h"
#include "local_hub/testing/hub_test_env.h"
#include "platform/api/opener.h"
#include "platform/headless/headless_platform.h"

namespace ravo {
namespace {

// Runs the command rows against a Hub environment of its own. The order of the members matters, as
// they are destroyed from the last to the first: the handle goes before the executor, tray model
// and desktop it was built from.
class LocalHubBindingsTest : public ::testing::Test {
 protected:
  LocalHubBindingsTest()
      : executor_(1, 1), app_(testing::headless_app_handle(desktop_, tray_model_, executor_)) {}

  Answer run(std::string_view name, std::string_view payload_json) {
    return testing::run_command_row(app_, name, payload_json);
  }

  // The record inside an answer's JSON string.
  static nlohmann::ordered_json record(const Answer& answer) {
    EXPECT_TRUE(answer.ok()) << answer.error_text();
    const auto outer = nlohmann::json::parse(answer.body());
    // The record has to arrive as a string holding JSON, not as a nested object; the second parse
    // then opens that text.
    EXPECT_TRUE(outer.is_string()) << answer.body();
    return nlohmann::ordered_json::parse(outer.get<std::string>());
  }

  // Lists the keys in the order they were written, so comparing with kRecordKeys checks the order
  // as well as the names.
  static std::vector<std::string> keys(const nlohmann::ordered_json& j) {
    std::vector<std::string> out;
    for (auto it = j.begin(); it != j.end(); ++it) out.push_back(it.key());
    return out;
  }

  platform::headless::HeadlessPlatform desktop_;
  // After the keychain it hands to the supervisor: its teardown stops the
  // Hub (and so its watchdog) first.
  local_hub::testing::HubTestEnv env_;
  desktop::TrayModelState tray_model_;
  Executor executor_;
  AppHandle app_;
};

// The full list is expected in every state, so a field without a value, such as the session in a
// status record, is present as null and not left out.
const std::vector<std::string> kRecordKeys = {
    "state",   "endpoint", "port",     "hubVersion",        "pid",
    "session", "error",    "logsPath", "requiresMigration", "expectedHubVersion"};

// A row that still points to the unavailable placeholder would be found by name and yet do nothing
// useful, so the binder's address is compared too.
TEST_F(LocalHubBindingsTest, EveryRowHasItsBinder) {
  for (std::string_view name :
       {"start_local_hub", "stop_local_hub", "restart_local_hub", "local_hub_status",
        "open_local_hub_logs", "backup_local_hub_data", "delete_local_hub_data"}) {
    const CommandRow* row = find_command(name);
    ASSERT_NE(row, nullptr) << name;
    // The mode decides which of the two binder pointers applies to the row.
    if (row->mode == RunMode::kSync) {
      EXPECT_NE(row->sync, &bind_unavailable_sync) << name;
    } else {
      EXPECT_NE(row->async, &bind_unavailable_async) << name;
    }
  }
}

// The steps build on each other: not provisioned, started, queried, restarted, stopped. Moving one
// changes the state the next expects.
TEST_F(LocalHubBindingsTest, RecordsTravelAsJsonStringsAndPayloadsAreIgnored) {
  const auto idle = record(run("local_hub_status", R"({"ignored":true})"));
  EXPECT_EQ(keys(idle), kRecordKeys);
  EXPECT_EQ(idle["state"], "not_provisioned");

  // The port in this payload must have no effect; the start succeeds as it would with an empty
  // one.
  const auto started = record(run("start_local_hub", R"({"port":1})"));
  EXPECT_EQ(keys(started), kRecordKeys);
  EXPECT_EQ(started["state"], "running");
  EXPECT_EQ(started["session"]["profileId"], "local-workspace");

  const auto status = record(run("local_hub_status", "{}"));
  EXPECT_EQ(keys(status), kRecordKeys);
  // The same pid shows that the status describes the process already started.
  EXPECT_EQ(status["pid"], started["pid"]);
  // Starting hands out the session, while a status query leaves it null.
  EXPECT_TRUE(status["session"].is_null());

  const auto restarted = record(run("restart_local_hub", "{}"));
  EXPECT_EQ(keys(restarted), kRecordKeys);
  EXPECT_EQ(restarted["state"], "running");
  // A new pid shows that the process was really replaced and not just reported as running.
  EXPECT_NE(restarted["pid"], started["pid"]);

  const Answer stopped = run("stop_local_hub", R"({"x":[1]})");
  ASSERT_TRUE(stopped.ok()) << stopped.error_text();
  // Stopping has no record to return, so the body is a bare null and record() cannot be used on
  // it.
  EXPECT_EQ(stopped.body(), "null");
  EXPECT_EQ(record(run("local_hub_status", "{}"))["state"], "stopped");
}

// The Hub is started first, so that there is data to back up and a running process for the backup
// to bring up again.
TEST_F(LocalHubBindingsTest, BackupAndDeleteAnswerTheirForms) {
  ASSERT_TRUE(run("start_local_hub", "{}").ok());
  const auto backup = record(run("backup_local_hub_data", "{}"));
  EXPECT_EQ(keys(backup), (std::vector<std::string>{"path", "restarted"}));
  EXPECT_EQ(backup["restarted"], true);

  const Answer missing = run("delete_local_hub_data", "{}");
  ASSERT_FALSE(missing.ok());
  // Only the end of the message is compared; what precedes it is left open.
  EXPECT_TRUE(missing.error_text().ends_with(
      "command delete_local_hub_data missing required key confirmation"))
      << missing.error_text();
  EXPECT_TRUE(std::filesystem::exists(env_.paths().database)) << "the body did not run";
  // The same words in lower case are refused: the confirmation is compared with regard to case.
  const Answer wrong = run("delete_local_hub_data", R"({"confirmation":"delete local workspace"})");
  EXPECT_EQ(wrong.error_text(), "exact local-data deletion confirmation is required");

  // The backup above may hold this second's name, which the deletion's own
  // backup would be refused.
  std::filesystem::remove_all(env_.paths().backups);
  const Answer deleted =
      run("delete_local_hub_data", R"({"confirmation":"DELETE LOCAL WORKSPACE"})");
  ASSERT_TRUE(deleted.ok()) << deleted.error_text();
  // Deletion answers with the path of its backup as a plain JSON string, so one parse is enough
  // here.
  const std::string path = nlohmann::json::parse(deleted.body()).get<std::string>();
  EXPECT_TRUE(path.starts_with(env_.paths().backups + "/local-hub-")) << path;
  // After the deletion the state is the same as before the first start, not "stopped".
  EXPECT_EQ(record(run("local_hub_status", "{}"))["state"], "not_provisioned");
}

// The recording opener, noting the thread of each call.
class ThreadNotingOpener final : public platform::Opener {
 public:
  // Keeps only a reference, so the wrapped opener must outlive this one.
  explicit ThreadNotingOpener(platform::Opener& inner) : inner_(inner) {}
  Result<void> open_path(std::string_view path) override {
    note();
    return inner_.open_path(path);
  }
  Result<void> open_url(std::string_view url) override {
    note();
    return inner_.open_url(url);
  }
  Result<void> reveal(std::string_view path) override {
    note();
    return inner_.reveal(path);
  }
  // Returns a copy made under the lock, since note() runs on a pool thread while the test reads
  // from its own.
  std::vector<std::thread::id> threads() const {
    std::lock_guard lock(mutex_);
    return threads_;
  }

 private:
  // Called before the call is forwarded, so a call that then fails is counted as well.
  void note() {
    std::lock_guard lock(mutex_);
    threads_.push_back(std::this_thread::get_id());
  }
  platform::Opener& inner_;
  mutable std::mutex mutex_;
  std::vector<std::thread::id> threads_;
};

// Covers a missing folder, one with too open a mode, and an opener that fails.
TEST_F(LocalHubBindingsTest, TheLogsFolderIsMadePrivateAndHandedToTheOpenerOffTheMainThread) {
  ThreadNotingOpener opener(desktop_.opener);
  // The handle is rebuilt from the fixture's parts with only the opener exchanged. The values are
  // matched by position, so their order must follow the members of AppHandle.
  AppHandle app{app_.main_loop, app_.windows,    app_.tray,      app_.notifier,
                opener,         app_.dialogs,    app_.clipboard, app_.secrets,
                app_.events,    app_.tray_model, app_.executor};
  // Goes through the dispatcher and waits for the answer, because this row answers later from the
  // pool.
  auto open_logs = [&] {
    return testing::dispatch_for_one_answer(desktop_, app, "open_local_hub_logs",
                                            Payload::parse_json("{}").release_value());
  };
  const std::string logs = env_.paths().logs_dir;
  for (bool exists_open : {false, true}) {
    SCOPED_TRACE(exists_open);
    // The first round has already made the folder, so what counts in the second is the loosened
    // mode 0755, which the command must bring back to 0700.
    if (exists_open) {
      std::filesystem::create_directories(logs);
      ::chmod(logs.c_str(), 0755);
    }
    const Answer opened = open_logs();
    ASSERT_TRUE(opened.ok()) << opened.error_text();
    EXPECT_EQ(opened.body(), "null");
    struct stat st {};
    ASSERT_EQ(::stat(logs.c_str(), &st), 0);
    // The mask drops the file type and keeps the permission bits with setuid, setgid and sticky,
    // so none of those may be set either.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(desktop_.opener.opened_paths().back(), logs);
  }
  // Set only after both rounds have succeeded; the opener's text must then reach the page
  // unchanged.
  desktop_.opener.failures().fail("open_path",
                                  "Failed to execute child process "
                                  "\xE2\x80\x9Cxdg-open\xE2\x80\x9D (No such file or directory)");
  EXPECT_EQ(open_logs().error_text(),
            "Failed to execute child process \xE2\x80\x9Cxdg-open\xE2\x80\x9D (No such file or "
            "directory)");
  const std::vector<std::thread::id> threads = opener.threads();
  // Two successful calls and the failing one make three.
  ASSERT_EQ(threads.size(), 3u);
  // The test's own thread plays the main thread here, so none of the calls may have run on it.
  for (const std::thread::id& id : threads) EXPECT_NE(id, std::this_thread::get_id());
}

}  // namespace
}  // namespace ravo
