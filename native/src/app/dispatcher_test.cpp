/*
 * Runs commands of the real table through the dispatcher on a headless platform and checks the
 * answer a page would get. A test hands a name and a payload to the fixture, which builds an
 * invocation, dispatches it and returns a recording target shared with the responder. Synchronous
 * commands have answered by then; for asynchronous ones the test must run the desktop loop, which
 * brings the answer back to the test's thread. Other tests feed misbehaving rows to the second
 * half of the dispatcher directly, or compare the table itself with a fixed list of background
 * commands.
 */
#include "app/dispatcher.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "app/app_handle.h"
#include "app/bindings_test_fixture.h"
#include "app/command_table.h"
#include "common/executor.h"
#include "desktop/tray_model_state.h"
#include "platform/headless/headless_platform.h"
#include "profiles/profile_test_fixtures.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace ravo {
namespace {

using platform::headless::HeadlessPlatform;

// Records the one answer a page receives and the thread it arrived on.
class RecordingTarget final : public AnswerTarget {
 public:
  // Both vectors grow together, so `threads[i]` is the thread that delivered `answers[i]`. There
  // is no lock: this relies on answers arriving on the thread that runs the loop, also when the
  // command's body ran on a worker.
  void deliver(Answer answer) override {
    answers.push_back(std::move(answer));
    threads.push_back(std::this_thread::get_id());
  }
  std::vector<Answer> answers;
  std::vector<std::thread::id> threads;
};

// Each test gets its own platform, executor and application handle, so queued tasks and tray state
// don't carry over from one test to the next.
class DispatcherTest : public ::testing::Test {
 protected:
  DispatcherTest()
      : executor_(2, 2), app_(testing::headless_app_handle(desktop_, tray_model_, executor_)) {}

  // What a dispatch left behind. The target is shared with the responder because an asynchronous
  // answer comes after `call` has returned, when the local invocation is gone.
  struct Call {
    bool handled = false;
    std::shared_ptr<RecordingTarget> target;
  };

  // Plays the bridge's part for a page in the window "main". After an asynchronous command was
  // taken, `invocation` has been moved into the task, so it may be used again here only when
  // dispatch returned false and left it untouched.
  Call call(std::string_view name, Payload payload) {
    auto target = std::make_shared<RecordingTarget>();
    Invocation invocation(std::string(name), std::move(payload), "main",
                          Responder(std::string(name), target, &desktop_.loop));
    bool handled = dispatch_invoke_command(app_, invocation);
    if (!handled) {
      // The bridge answers unknown names itself; keep the responder from
      // reporting a drop.
      invocation.respond(Answer::failure("not found"));
      // Forget the answer just given, so that an unhandled call shows no answers at all to the
      // test.
      target->answers.clear();
      target->threads.clear();
    }
    return Call{handled, target};
  }

  // For payloads that are well-formed JSON. A repeated key still counts as well-formed at this
  // point: `{"profileId":"a","profileId":"b"}` parses, and the duplicate is refused later, when
  // the command reads that argument.
  Call call_json(std::string_view name, std::string_view json_text) {
    auto payload = Payload::parse_json(json_text);
    EXPECT_TRUE(payload.ok()) << json_text;
    return call(name, payload.release_value());
  }

  // The single answer of a call, waiting for an asynchronous one.
  Answer answer_of(Call& c) {
    // The loop has to run here, since an asynchronous answer is delivered through it. The ten
    // seconds bound the wait, so a command that never answers fails the test instead of hanging
    // it.
    desktop_.loop.run_until([&] { return !c.target->answers.empty(); }, std::chrono::seconds(10));
    EXPECT_EQ(c.target->answers.size(), 1u);
    // The expectation above records a failure but doesn't stop the function, and `front()` on an
    // empty vector is undefined.
    if (c.target->answers.empty()) return Answer::failure("<no answer>");
    return c.target->answers.front();
  }

  // Bodies that run read and write only below a temporary home.
  profiles::testing::ScopedDataRoot data_root_;
  // The order of these members matters: C++ constructs them as declared and destroys them in
  // reverse. `app_` is built from the platform, the tray model and the executor, so it must stay
  // below all three.
  HeadlessPlatform desktop_;
  desktop::TrayModelState tray_model_;
  Executor executor_;
  AppHandle app_;
};

std::string frame(std::string_view key, std::string_view command, std::string_view reason) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

// The command's name appears twice in the text. `missing("total", "tray_update")` gives: invalid
// args `total` for command `tray_update`: command tray_update missing required key total.
std::string missing(std::string_view key, std::string_view command) {
  return frame(key, command, fmt::format("command {} missing required key {}", command, key));
}

std::string bytes_reason(std::string_view key, std::string_view command) {
  return frame(key, command,
               fmt::format("command {} expected a value for key {} but the IPC call used a bytes "
                           "payload",
                           command, key));
}

TEST_F(DispatcherTest, NamesMatchExactly) {
  for (std::string_view name :
       {"Tray_update", "tray_update ", " tray_update", "plugin:app|tray_update", "tray", "",
        "TRAY_UPDATE", "list_desktop_profiles\n"}) {
    Call c = call_json(name, "{}");
    EXPECT_FALSE(c.handled) << "'" << name << "'";
  }
  // A correct name as the counterpart: without it, a lookup that refused everything would pass the
  // loop above.
  Call c = call_json("tray_dismiss_all", "{}");
  EXPECT_TRUE(c.handled);
}

// A call whose arguments were read without error reaches its body: the
// answer is then anything but an argument error.
const std::string kReachesBody = "<reaches body>";

struct ArgCase {
  std::string_view command;
  std::string_view payload;    // JSON text
  std::string expected_error;  // or kReachesBody
};

// For `kReachesBody` both success and a failure of the body's own pass, since the outcome may
// depend on the machine; just the "invalid args" prefix is ruled out. Otherwise the text must
// match to the letter.
void expect_answer(const Answer& a, const std::string& expected, std::string_view what) {
  if (expected == kReachesBody) {
    EXPECT_FALSE(a.error_text().starts_with("invalid args")) << what << ": " << a.error_text();
  } else {
    EXPECT_FALSE(a.ok()) << what;
    EXPECT_EQ(a.error_text(), expected) << what;
  }
}

TEST_F(DispatcherTest, ArgumentErrorsAndReadingOrder) {
  // The missing-key cases also pin the reading order, because the first bad argument ends the
  // reading. `{}` for tray_update reports `total`; with `total` at 4294967295, the largest u32,
  // the reader goes on and reports `items`. One more, 4294967296, is already an error for `total`.
  const ArgCase cases[] = {
      // Counts: digits-only integers in range; out of range is a value error,
      // fractions and exponents type errors.
      {"tray_update", R"({})", missing("total", "tray_update")},
      {"tray_update", R"({"total":-1,"items":[]})",
       frame("total", "tray_update", "invalid value: integer `-1`, expected u32")},
      {"tray_update", R"({"total":4294967296,"items":[]})",
       frame("total", "tray_update", "invalid value: integer `4294967296`, expected u32")},
      {"tray_update", R"({"total":1.5,"items":[]})",
       frame("total", "tray_update", "invalid type: floating point `1.5`, expected u32")},
      {"tray_update", R"({"total":1e3,"items":[]})",
       frame("total", "tray_update", "invalid type: floating point `1000.0`, expected u32")},
      {"tray_update", R"({"total":"1","items":[]})",
       frame("total", "tray_update", "invalid type: string \"1\", expected u32")},
      {"tray_update", R"({"total":4294967295})", missing("items", "tray_update")},
      // Records: the tray item reader's own errors.
      {"tray_update", R"({"total":0,"items":{}})",
       frame("items", "tray_update", "invalid type: map, expected a sequence")},
      {"tray_update", R"({"total":0,"items":["x"]})",
       frame("items", "tray_update", "invalid type: string \"x\", expected struct TrayItem")},
      {"tray_update", R"({"total":0,"items":[["x"]]})",
       frame("items", "tray_update", "invalid length 1, expected struct TrayItem with 2 elements")},
      {"tray_update", R"({"total":0,"items":[{"alias":"a"}]})",
       frame("items", "tray_update", "missing field `count`")},
      {"tray_update", R"({"total":0,"items":[{"alias":"a","count":1,"alias":"b"}]})",
       frame("items", "tray_update", "duplicate field `alias`")},
      {"tray_update", R"({"total":0,"items":null})",
       frame("items", "tray_update", "invalid type: null, expected a sequence")},
      // Texts, optional texts and flags.
      {"save_download", R"({"name":"a","bytesBase64":"","targetPath":5})",
       frame("targetPath", "save_download", "invalid type: integer `5`, expected a string")},
      {"save_download", R"({"bytesBase64":""})", missing("name", "save_download")},
      {"start_network_event_stream",
       R"({"streamId":"s","serverUrl":"http://h","token":"t","networkId":null})",
       frame("networkId", "start_network_event_stream", "invalid type: null, expected a string")},
      {"start_user_event_stream", R"({"streamId":"s","serverUrl":"http://h","token":"t"})",
       missing("networkId", "start_user_event_stream")},
      {"mark_desktop_profile_requires_reauth", R"({"profileId":"p","required":"true"})",
       frame("required", "mark_desktop_profile_requires_reauth",
             "invalid type: string \"true\", expected a boolean")},
      {"mark_desktop_profile_requires_reauth", R"({})",
       missing("profileId", "mark_desktop_profile_requires_reauth")},
      {"mark_desktop_profile_requires_reauth", R"({"profileId":"p"})",
       missing("required", "mark_desktop_profile_requires_reauth")},
      {"update_desktop_profile", R"({"profileId":"p","displayName":"d"})",
       missing("serverUrl", "update_desktop_profile")},
      {"delete_local_hub_data", R"({})", missing("confirmation", "delete_local_hub_data")},
      // A payload that is JSON but not an object has no keys.
      {"switch_desktop_profile", R"([])", missing("profileId", "switch_desktop_profile")},
      {"switch_desktop_profile", R"("profileId")", missing("profileId", "switch_desktop_profile")},
      // A repeated argument key is refused rather than silently picking one.
      {"switch_desktop_profile", R"({"profileId":"a","profileId":"b"})",
       frame("profileId", "switch_desktop_profile", "duplicate field `profileId`")},
      // Extra members, even repeated ones, are ignored.
      {"switch_desktop_profile", R"({"profileId":"a","extra":1,"extra":2})", kReachesBody},
      {"tray_update", R"({"total":4294967295,"items":[["a",1],{"alias":"b","count":2,"x":0}]})",
       kReachesBody},
      {"save_voice_credentials", R"({"json":"{}"})", kReachesBody},
      // Commands without arguments ignore any payload.
      {"list_desktop_profiles", R"(17)", kReachesBody},
  };
  for (const ArgCase& c : cases) {
    Call result = call_json(c.command, c.payload);
    ASSERT_TRUE(result.handled) << c.command;
    // The loop isn't run before this check, so the commands in the cases must be synchronous. A
    // case for an asynchronous command would find no answer here and belongs in a test that uses
    // `answer_of`.
    ASSERT_EQ(result.target->answers.size(), 1u) << c.command << " " << c.payload;
    expect_answer(result.target->answers.front(), c.expected_error,
                  fmt::format("{} {}", c.command, c.payload));
  }
}

TEST_F(DispatcherTest, BytesPayloads) {
  // Keyed commands refuse a raw body for every argument, optional ones too.
  Call c = call("switch_desktop_profile", Payload::bytes("abc"));
  EXPECT_EQ(c.target->answers.at(0).error_text(),
            bytes_reason("profileId", "switch_desktop_profile"));
  // `serverUrl` is optional, yet an empty raw body is refused as well: the kind of payload
  // decides, not its length.
  c = call("local_daemon_scan_for_hub", Payload::bytes(""));
  EXPECT_EQ(answer_of(c).error_text(), bytes_reason("serverUrl", "local_daemon_scan_for_hub"));
  // The length 6 must be given: the literal starts with a zero byte, so a string built without it
  // would be empty.
  c = call("pooled_fetch", Payload::bytes(std::string("\x00\x00\x00\x02{}", 6)));
  EXPECT_EQ(answer_of(c).error_text(), bytes_reason("request", "pooled_fetch"));
  // Commands without arguments ignore the payload entirely.
  c = call("list_desktop_profiles", Payload::bytes("\xff"));
  expect_answer(c.target->answers.at(0), kReachesBody, "list_desktop_profiles bytes");
  c = call("tray_dismiss_all", Payload::bytes("\xff"));
  expect_answer(c.target->answers.at(0), kReachesBody, "tray_dismiss_all bytes");
  // The raw-body command reaches its body with either form.
  c = call("pooled_fetch_bin", Payload::bytes(std::string("\x00\x00\x00\x02{}", 6)));
  expect_answer(answer_of(c), kReachesBody, "pooled_fetch_bin bytes");
  c = call_json("pooled_fetch_bin", "{}");
  expect_answer(answer_of(c), kReachesBody, "pooled_fetch_bin json");
}

TEST_F(DispatcherTest, AsyncCommandsAnswerFromTheirTaskOnTheMainThread) {
  // The empty check below can't race with the worker: even if the task finishes first, its answer
  // waits until the loop runs, and nothing runs it before `answer_of`.
  Call c = call_json("local_ipc_command", "{}");
  EXPECT_TRUE(c.handled);
  // dispatch returned before the answer: it arrives through the main loop.
  EXPECT_TRUE(c.target->answers.empty());
  Answer a = answer_of(c);
  EXPECT_EQ(a.error_text(), missing("req", "local_ipc_command"));
  // The body ran on the executor, but delivery happened inside `run_until`, hence on this thread.
  EXPECT_EQ(c.target->threads.at(0), std::this_thread::get_id());

  c = call_json("local_daemon_scan_for_hub", R"({"identityOnly":true})");
  expect_answer(answer_of(c), kReachesBody, "local_daemon_scan_for_hub identityOnly");
  // A text is not converted to a flag, and the error shows that an optional argument is still
  // checked when present.
  c = call_json("local_daemon_scan_for_hub", R"({"identityOnly":"yes"})");
  EXPECT_EQ(answer_of(c).error_text(), frame("identityOnly", "local_daemon_scan_for_hub",
                                             "invalid type: string \"yes\", expected a boolean"));
}

TEST_F(DispatcherTest, SaveDownloadWritesTheTargetAndAnswersItsPath) {
  testing::TempDir dir;
  // The test never creates `out`, so reading the file back also shows that the command makes the
  // parent directory.
  std::string target = (dir / "out" / "a.bin").string();
  Call c = call_json("save_download",
                     fmt::format(R"({{"name":"ignored","bytesBase64":"YQ==","targetPath":{}}})",
                                 json_string_literal(target)));
  // "YQ==" is base64 for the single byte "a". The answer's body is JSON text, so the expected path
  // is quoted the same way as in the request.
  ASSERT_EQ(c.target->answers.size(), 1u);
  EXPECT_TRUE(c.target->answers[0].ok());
  EXPECT_EQ(c.target->answers[0].body(), json_string_literal(target));
  EXPECT_EQ(testing::read_file(target), "a");

  // The same data without its two padding characters is refused, not decoded leniently.
  c = call_json("save_download", R"({"name":"x","bytesBase64":"YQ"})");
  EXPECT_EQ(c.target->answers.at(0).error_text(), "bad payload: Invalid padding");
}

// Rows built here exercise the dispatcher's guards with bodies that
// misbehave; the real table has none.
Answer throwing_sync(AppHandle&, const Payload&, const CommandRow&) {
  // The answer is compared in full below, so any leak of this message into it fails the test.
  throw std::runtime_error("secret-token-in-message");
}
// An int isn't derived from `std::exception`, so a handler for that type alone would let it escape
// from the task.
void throwing_async(AppHandle&, Invocation&, const CommandRow&) { throw 42; }
// Returns normally with the responder neither used nor moved away, which leaves the answer to the
// check after the body in `run_async`.
void silent_async(AppHandle&, Invocation&, const CommandRow&) {}

TEST_F(DispatcherTest, EscapedExceptionsAndSilentBodiesAreAnsweredOnce) {
  const CommandRow rows[] = {
      {"boom_sync", RunMode::kSync, {}, AnswerForm::kNull, throwing_sync, nullptr},
      {"boom_async", RunMode::kAsync, {}, AnswerForm::kNull, nullptr, throwing_async},
      {"silent_async", RunMode::kAsync, {}, AnswerForm::kNull, nullptr, silent_async},
  };
  // An asynchronous task keeps a pointer to its row, so `rows` must outlive the tasks; waiting for
  // the answer in each round sees to that.
  for (const CommandRow& row : rows) {
    auto target = std::make_shared<RecordingTarget>();
    Invocation invocation(std::string(row.name), Payload::bytes(""), "main",
                          Responder(std::string(row.name), target, &desktop_.loop));
    // These names aren't in the command table, so `dispatch_invoke_command` would refuse them
    // before a guard was reached.
    dispatch_row(app_, invocation, row);
    desktop_.loop.run_until([&] { return !target->answers.empty(); }, std::chrono::seconds(10));
    // `run_until` stops at the first answer. Draining the loop lets a second one, if queued,
    // arrive before the count.
    desktop_.loop.run_until_idle();
    ASSERT_EQ(target->answers.size(), 1u) << row.name;
    EXPECT_EQ(target->answers[0].error_text(),
              fmt::format("internal error in command {}", row.name));
  }
  EXPECT_EQ(Responder::dropped_unanswered(), 0u);
}

TEST_F(DispatcherTest, AsyncBurstEachAnsweredExactlyOnce) {
  std::vector<Call> calls;
  // What the command answers doesn't matter here, just that 200 overlapping calls get one answer
  // apiece, each in its own target.
  for (int i = 0; i < 200; ++i) calls.push_back(call_json("read_node_log", "{}"));
  desktop_.loop.run_until(
      [&] {
        for (auto& c : calls)
          if (c.target->answers.empty()) return false;
        return true;
      },
      std::chrono::seconds(20));
  desktop_.loop.run_until_idle();
  for (auto& c : calls) EXPECT_EQ(c.target->answers.size(), 1u);
}

TEST(CommandTable, AsyncRowsAreExactlyTheBackgroundCommands) {
  std::set<std::string_view> async_names;
  std::set<std::string_view> names;
  for (const CommandRow& row : command_table()) {
    // `insert` reports false in `second` when the name was already there.
    EXPECT_TRUE(names.insert(row.name).second) << "duplicate " << row.name;
    // The dispatcher picks the function pointer by `mode` and doesn't test it for null, so the
    // pointer for the row's mode must be set.
    if (row.mode == RunMode::kAsync) {
      async_names.insert(row.name);
      EXPECT_NE(row.async, nullptr) << row.name;
    } else {
      EXPECT_NE(row.sync, nullptr) << row.name;
    }
  }
  // Equality works both ways: a command that becomes asynchronous, or stops being so, fails until
  // this list is changed too. The mode matters to the page's thread, since a synchronous body runs
  // on the caller's thread and holds it up until it returns.
  EXPECT_EQ(async_names,
            (std::set<std::string_view>{
                "pooled_fetch", "pooled_fetch_bin", "read_node_log", "local_ipc_command",
                "read_local_node_resource", "stage_local_node_attachment", "read_local_node_binary",
                "open_local_node_file", "reveal_local_node_file",
                "read_local_node_reply_attachments", "open_local_hub_logs", "local_daemon_install",
                "local_daemon_scan_for_hub", "local_daemon_install_for_hub"}));
}

}  // namespace
}  // namespace ravo
