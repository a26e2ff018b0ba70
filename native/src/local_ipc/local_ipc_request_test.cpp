#include "local_ipc/local_ipc_request.h"

#include "local_ipc/local_ipc_result.h"
#include "local_ipc/local_ipc_test_fixtures.h"

#include <gtest/gtest.h>

namespace ravo::local_ipc {
namespace {

using testing::read_request_text;

constexpr const char* kSession = R"("node_id":"n1","server_url":"http://h","token":"tok")";

std::string with_session(const std::string& op, const std::string& extra = "") {
  return "{\"op\":\"" + op + "\"," + kSession + extra + "}";
}

struct ReadCase {
  std::string text;
  std::string error;  // empty: read
};

TEST(LocalIpcRequestReader, RefusalTable) {
  const std::vector<ReadCase> cases = {
      {with_session("connect"), ""},
      {with_session("connect", R"(,"after_seq":null)"), ""},
      {with_session("connect", R"(,"after_seq":0)"), ""},
      {with_session("connect", R"(,"after_seq":18446744073709551615)"), ""},
      {with_session("connect", R"(,"task_id":"x","profile_id":[1])"), ""},
      {R"({"op":"disconnect","node_id":"n1"})", ""},
      {R"({"op":"clear_scope"})", ""},
      {R"({"op":"clear_scope","scope":null})", ""},
      {R"({"op":"clear_scope","scope":""})", ""},
      {R"(["status","n1","http://h","tok",null])", ""},
      {R"(["clear_scope"])", ""},
      {R"({"op":"Connect"})", "unknown variant `Connect`, expected one of `connect`, `status`, "
                              "`interrupt`, `stop`, `disconnect`, "
                              "`clear_scope`"},
      {R"({"node_id":"n1"})", "missing field `op`"},
      {R"([])", "missing field `op`"},
      {R"({"op":"connect"})", "missing field `node_id`"},
      {R"({"op":"connect","node_id":"n1"})", "missing field `server_url`"},
      {R"({"op":"connect","node_id":"n1","server_url":"u"})", "missing field `token`"},
      {R"({"op":"disconnect"})", "missing field `node_id`"},
      {R"({"op":"disconnect","node_id":"a","node_id":"b"})", "duplicate field `node_id`"},
      {R"(["connect","n1","u","t"])",
       "invalid length 3, expected struct variant LocalIpcRequest::Connect with 5 elements"},
      {R"(["status","n1"])",
       "invalid length 1, expected struct variant LocalIpcRequest::Status with 4 elements"},
      {R"(["disconnect"])",
       "invalid length 0, expected struct variant LocalIpcRequest::Disconnect with 1 element"},
  };
  for (const ReadCase& c : cases) {
    auto read = read_request_text(c.text);
    if (c.error.empty()) {
      EXPECT_TRUE(read.ok()) << c.text << ": " << (read.ok() ? "" : read.error());
    } else {
      ASSERT_TRUE(read.is_error()) << c.text;
      EXPECT_EQ(read.error(), c.error) << c.text;
    }
  }
}

TEST(LocalIpcRequestReader, AfterSeqTypes) {
  struct Case {
    const char* value;
    bool accepted;
    std::optional<std::uint64_t> seq;
    const char* error_start;
  };
  const std::vector<Case> cases = {
      {"null", true, std::nullopt, ""},
      {"0", true, 0, ""},
      {"7", true, 7, ""},
      {"-1", false, std::nullopt, "invalid value"},
      {"1.5", false, std::nullopt, "invalid type"},
      {"1.0", false, std::nullopt, "invalid type"},
      {"1e3", false, std::nullopt, "invalid type"},
      {"\"1\"", false, std::nullopt, "invalid type"},
      {"true", false, std::nullopt, "invalid type"},
      {"18446744073709551616", false, std::nullopt, "invalid type"},
  };
  for (const Case& c : cases) {
    const std::string text = with_session("connect", std::string(R"(,"after_seq":)") + c.value);
    auto read = read_request_text(text);
    ASSERT_EQ(read.ok(), c.accepted) << c.value << ": " << (read.ok() ? "" : read.error());
    if (c.accepted) {
      EXPECT_EQ(std::get<ConnectRequest>(*read).after_seq, c.seq) << c.value;
    } else {
      EXPECT_EQ(read.error().rfind(c.error_start, 0), 0u) << c.value << ": " << read.error();
    }
  }
}

TEST(LocalIpcRequestReader, FieldsLandInTheirVariant) {
  auto interrupt = read_request_text(R"(["interrupt","n1","u","t",null,null])");
  ASSERT_TRUE(interrupt.ok()) << interrupt.error();
  EXPECT_FALSE(std::get<InterruptRequest>(*interrupt).task_id);
  auto stop = read_request_text(with_session("stop", R"(,"task_id":" t1 ","network_id":"net")"));
  ASSERT_TRUE(stop.ok()) << stop.error();
  const auto& s = std::get<StopRequest>(*stop);
  EXPECT_EQ(s.task_id, " t1 ");  // the operation trims, not the reader
  EXPECT_EQ(s.network_id, "net");
  EXPECT_EQ(s.token, "tok");
  auto text_type = read_request_text(R"({"op":"status","node_id":1,"server_url":"u","token":"t"})");
  ASSERT_TRUE(text_type.is_error());
  EXPECT_NE(text_type.error().find("expected a string"), std::string::npos) << text_type.error();
  auto whole = read_request_text("\"connect\"");
  ASSERT_TRUE(whole.is_error());
  EXPECT_NE(whole.error().find("expected internally tagged enum LocalIpcRequest"),
            std::string::npos)
      << whole.error();
}

TEST(LocalIpcResultWriter, ExactTexts) {
  LocalIpcCommandResult bare;
  bare.ok = true;
  bare.matched = true;
  EXPECT_EQ(write_local_ipc_result(bare), R"({"ok":true,"matched":true,"supported":true})");

  LocalIpcCommandResult full;
  full.ok = true;
  full.matched = true;
  full.code = "c";
  full.reason = "r";
  full.error = "e\"\n";
  full.conn_id = "ipc-1";
  full.scope = "s";
  full.node_id = "n1";
  full.runtime = "rt";
  full.capabilities = LocalIpcCapabilities{true, false, false, true};
  full.subscribed = false;
  full.replay_from_seq = 0;
  full.latest_seq = 18446744073709551615ULL;
  full.state = "idle";
  full.phase = "thinking";
  full.active_task_id = "t";
  full.last_seq = 3;
  full.interrupted = true;
  EXPECT_EQ(
      write_local_ipc_result(full),
      R"({"ok":true,"matched":true,"supported":true,"code":"c","reason":"r","error":"e\"\n",)"
      R"("conn_id":"ipc-1","scope":"s","node_id":"n1","runtime":"rt",)"
      R"("capabilities":{"interrupt":true,"stop":false,"steer":false,"localAttachments":true},)"
      R"("subscribed":false,"replay_from_seq":0,"latest_seq":18446744073709551615,"state":"idle",)"
      R"("phase":"thinking","active_task_id":"t","last_seq":3,"interrupted":true})");

  EXPECT_EQ(
      write_local_ipc_result(local_ipc_unmatched_failure("home_missing", "无法定位用户主目录")),
      R"({"ok":false,"matched":false,"supported":true,"code":"home_missing","error":"无法定位用户主目录"})");
  EXPECT_EQ(write_local_ipc_result(local_ipc_internal_error("x")),
            R"({"ok":false,"matched":true,"supported":true,"code":"internal_error","error":"x"})");
  // What is written must parse back, whatever bytes a text held.
  LocalIpcCommandResult odd;
  odd.error = std::string("\x01\xff", 2);
  EXPECT_FALSE(nlohmann::json::parse(write_local_ipc_result(odd), nullptr, false).is_discarded());
}

}  // namespace
}  // namespace ravo::local_ipc
