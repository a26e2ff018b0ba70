#include "local_ipc/attachment_filter.h"
#include "local_ipc/local_ipc_events.h"
#include "local_ipc/node_text_redaction.h"
#include "local_ipc/reader_thread.h"

#include <gtest/gtest.h>

namespace ravo::local_ipc {
namespace {

const std::string kIpcToken = "ipc-token-0123456789";
const std::string kHubToken = "hub-session-token-42";

ConnectionSecrets secrets() { return ConnectionSecrets(kIpcToken, kHubToken); }

nlohmann::json event_of(const std::string& line) {
  auto text = event_line_to_payload_text(line, secrets());
  if (!text) return nullptr;
  return nlohmann::json::parse(*text)["event"];
}

TEST(NodeTextRedaction, SecretsAndTrimming) {
  struct Case {
    const char* name;
    std::string ipc;
    std::string hub;
    std::string text;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"both secrets", kIpcToken, kHubToken, "a " + kIpcToken + " b " + kHubToken,
       "a [REDACTED] b [REDACTED]"},
      {"text trimmed", kIpcToken, kHubToken, "  x \n", "x"},
      {"blank text", kIpcToken, kHubToken, " \t ", ""},
      {"5-byte secret kept", "abcde", "", "key abcde here", "key abcde here"},
      {"6-byte secret replaced", "abcdef", "", "key abcdef here", "key [REDACTED] here"},
      {"secret trimmed first", "  abcdef  ", "", "key abcdef here", "key [REDACTED] here"},
      {"same secret twice", "abcdef", "abcdef", "abcdef/abcdef", "[REDACTED]/[REDACTED]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(redact_sensitive_values(c.text, c.ipc, c.hub), c.shown) << c.name;
  }
  // The shared patterns apply beyond the two secrets, and long texts are cut.
  EXPECT_EQ(redact_sensitive_values("Authorization: Bearer abcdefghijklmnop", "", "")
                .find("abcdefghijklmnop"),
            std::string::npos);
  const std::string cut = redact_sensitive_values(std::string(5000, 'x'), "", "");
  EXPECT_EQ(cut, std::string(4000, 'x') + " …(截断)");
}

TEST(NodeEvents, StdoutEventPayloadText) {
  const std::string line = R"({"type":"event","seq":5,"kind":"stdout","data":{"text":"token )" +
                           kIpcToken + R"( used","n":[1,"x"]}})";
  const auto text = event_line_to_payload_text(line, secrets());
  ASSERT_TRUE(text);
  EXPECT_EQ(
      *text,
      R"({"kind":"event","scope":"scope","node_id":"node","conn_id":"conn","event":{"seq":5,"ts":"",)"
      R"("task_id":null,"kind":"stdout","data":{"n":[1,"x"],"text":"token [REDACTED] used"}}})");
}

TEST(NodeEvents, WhichFramesAreEvents) {
  struct Case {
    const char* name;
    std::string line;
    bool event;
  };
  const std::vector<Case> cases = {
      {"phase", R"({"type":"event","kind":"phase","data":{"phase":"thinking"}})", true},
      {"unknown kind", R"({"type":"event","kind":"progress","id":"req-1"})", false},
      {"no type", R"({"kind":"stdout","data":{}})", false},
      {"not json", "stdout!", false},
      {"array", "[1]", false},
      {"empty object", "{}", false},
      {"blank", "   ", false},
  };
  for (const Case& c : cases) EXPECT_EQ(event_of(c.line) != nullptr, c.event) << c.name;
}

TEST(NodeEvents, SeqTsTaskIdAndData) {
  struct Case {
    std::string members;
    nlohmann::json expected;  // seq, ts, task_id, data
  };
  const std::vector<Case> cases = {
      {R"("seq":-3)", {0, "", nullptr, nlohmann::json::object()}},
      {R"("seq":1.5)", {0, "", nullptr, nlohmann::json::object()}},
      {R"("seq":"7")", {0, "", nullptr, nlohmann::json::object()}},
      {R"("seq":0,"ts":"2026-01-01","task_id":"t1","data":[1])",
       {0, "2026-01-01", "t1", nlohmann::json::object()}},
      {R"("seq":18446744073709551615,"task_id":7,"data":{"a":null})",
       {18446744073709551615ULL, "", nullptr, {{"a", nullptr}}}},
  };
  for (const Case& c : cases) {
    const nlohmann::json event =
        event_of(R"({"type":"event","kind":"thinking",)" + c.members + "}");
    ASSERT_FALSE(event.is_null()) << c.members;
    EXPECT_EQ(event["seq"], c.expected[0]) << c.members;
    EXPECT_EQ(event["ts"], c.expected[1]) << c.members;
    EXPECT_EQ(event["task_id"], c.expected[2]) << c.members;
    EXPECT_EQ(event["data"], c.expected[3]) << c.members;
  }
}

TEST(NodeEvents, TaskCompletedKeepsOnlyKnownMembers) {
  const nlohmann::json event = event_of(
      R"({"type":"event","kind":"task_completed","data":{"task_id":"t","extra":1,"attachments":[{"file_id":"f"},{"name":"n"}]}})");
  EXPECT_EQ(event["data"].dump(),
            R"({"attachments":[{"file_id":"f","type":"file"}],"task_id":"t"})");
}

TEST(AttachmentFilter, ElementTable) {
  struct Case {
    const char* name;
    nlohmann::json element;
    nlohmann::json expected;  // null: dropped
  };
  // Every member the filter knows, all valid: beside an unknown one, they are
  // what comes back.
  const nlohmann::json full = {{"type", "image"},
                               {"name", "a.png"},
                               {"mime", "image/png"},
                               {"size", 12},
                               {"local_rel_path", "out/a.png"},
                               {"local_only", true},
                               {"local_node_id", "n1"}};
  nlohmann::json full_and_unknown = full;
  full_and_unknown["bogus"] = 1;
  const std::vector<Case> cases = {
      {"full", full_and_unknown, full},
      {"climbing path dropped", {{"local_rel_path", "../etc/passwd"}}, nullptr},
      {"climbing path with id keeps id",
       {{"local_rel_path", "a/../../x"}, {"file_id", "f"}},
       {{"type", "file"}, {"file_id", "f"}}},
      {"path cleaned",
       {{"local_rel_path", "./a//b/"}},
       {{"type", "file"}, {"local_rel_path", "a/b"}}},
      {"dot path empty", {{"local_rel_path", "./"}}, nullptr},
      {"absolute dropped", {{"local_rel_path", "/etc/x"}}, nullptr},
      {"bad types",
       {{"file_id", "f"}, {"size", -1}, {"local_only", "yes"}, {"type", ""}, {"name", 5}},
       {{"type", "file"}, {"file_id", "f"}}},
      {"float size", {{"file_id", "f"}, {"size", 1.5}}, {{"type", "file"}, {"file_id", "f"}}},
      {"secret name",
       {{"file_id", "f"}, {"name", kIpcToken}},
       {{"type", "file"}, {"file_id", "f"}, {"name", "[REDACTED]"}}},
  };
  for (const Case& c : cases) {
    const nlohmann::json out =
        filter_attachment_payload(nlohmann::json::array({c.element}), secrets());
    if (c.expected.is_null()) {
      EXPECT_TRUE(out.empty()) << c.name << ": " << out.dump();
    } else {
      ASSERT_EQ(out.size(), 1u) << c.name;
      EXPECT_EQ(out[0], c.expected) << c.name;
    }
  }
  EXPECT_EQ(filter_attachment_payload("not a list", secrets()), nlohmann::json::array());
}

TEST(AttachmentFilter, OnlyTheFirstTwentyAreLookedAt) {
  nlohmann::json list = nlohmann::json::array();
  list.push_back("not an object");  // counts toward the 20
  for (int i = 1; i < 25; ++i) list.push_back({{"file_id", "f" + std::to_string(i)}});
  const nlohmann::json out = filter_attachment_payload(list, secrets());
  ASSERT_EQ(out.size(), 19u);
  EXPECT_EQ(out.front()["file_id"], "f1");
  EXPECT_EQ(out.back()["file_id"], "f19");
}

TEST(EventPayloadWriter, StateTexts) {
  EXPECT_EQ(write_local_ipc_event_payload(
                {"s", "n1", "ipc-1", LocalIpcStateChange{"connected", std::nullopt, std::nullopt}}),
            R"({"kind":"state","scope":"s","node_id":"n1","conn_id":"ipc-1","state":"connected"})");
  EXPECT_EQ(
      write_local_ipc_event_payload(
          {"s", "n1", "ipc-1", LocalIpcStateChange{"disconnected", "io_error", "r\"x"}}),
      R"({"kind":"state","scope":"s","node_id":"n1","conn_id":"ipc-1","state":"disconnected",)"
      R"("code":"io_error","reason":"r\"x"})");
}

}  // namespace
}  // namespace ravo::local_ipc
