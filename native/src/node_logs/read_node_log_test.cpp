/*
 * Tests the node-log command from request text to reply text. One plain test covers the reader and
 * its exact error messages. The others use a fixture with a temporary log directory, a grant
 * seeded for node "n1", fixed clocks and a Hub that is never available, so access can come only
 * from that grant. Counters and a capturing emitter show whether the Hub was asked and which
 * events went out.
 */
#include "node_logs/read_node_log.h"

#include "common/json/document.h"
#include "local_node/node_identity.h"
#include "node_logs/log_fixtures_for_tests.h"

#include <gtest/gtest.h>

namespace ravo::node_logs {
namespace {

using nlohmann::json;
using testing::kTestHub;

// A parse failure and a reader failure come back the same way, as an error text. The request holds
// its own strings, so it may outlive the document parsed here.
Result<ReadNodeLogRequest> read_text(const std::string& text) {
  auto doc = ravo::json::parse(text);
  if (doc.is_error()) return Error(doc.error());
  return read_node_log_request(doc->root());
}

TEST(ReadNodeLogRequest, ReaderTexts) {
  struct Row {
    const char* req;
    const char* error;  // nullptr: accepted
  };
  // The rows pin some edges: `op` may follow other keys, null is fine for lines but not for
  // node_id, and 9223372036854775808 is one more than an i64 can hold. In array form the reported
  // length leaves out `op`, so ["read"] has length 0 and the full form has 8 elements.
  const Row rows[] = {
      {R"({"op":"read","node_id":"n1"})", nullptr},
      {R"({"node_id":"n1","op":"read","lines":null,"cursor":5})", nullptr},
      {R"({"op":"read"})", "missing field `node_id`"},
      {R"({"op":"tail"})", "unknown variant `tail`, expected one of `read`, `watch_start`, "
                           "`watch_stop`, `list_authorized`"},
      {R"({"op":"watch_stop","watch_id":"w","node_id":"n1"})",
       "unknown field `node_id`, expected `watch_id`"},
      {R"({"op":"read","node_id":"n1","lines":-1})", "invalid value: integer `-1`, expected u64"},
      {R"({"op":"read","node_id":"n1","lines":1.5})",
       "invalid type: floating point `1.5`, expected u64"},
      {R"({"op":"read","node_id":"n1","since_ts":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"op":"read","node_id":null})", "invalid type: null, expected a string"},
      {R"({"op":"read","node_id":"n1","node_id":"n2"})", "duplicate field `node_id`"},
      {R"({"op":"read","op":"read","node_id":"n1"})", "duplicate field `op`"},
      {R"({"node_id":"n1"})", "missing field `op`"},
      {R"([])", "missing field `op`"},
      {R"("read")",
       "invalid type: string \"read\", expected internally tagged enum ReadNodeLogRequest"},
      {R"(["read"])",
       "invalid length 0, expected struct variant ReadNodeLogRequest::Read with 8 elements"},
      {R"(["read","n1"])", nullptr},
      {R"(["watch_start","w"])",
       "invalid length 1, expected struct variant ReadNodeLogRequest::WatchStart with 6 elements"},
      {R"(["watch_stop"])",
       "invalid length 0, expected struct variant ReadNodeLogRequest::WatchStop with 1 element"},
      {R"(["list_authorized"])", nullptr},
      {R"(["list_authorized",null,null,true])", nullptr},
      {R"({"op":"list_authorized","refresh":"yes"})",
       "invalid type: string \"yes\", expected a boolean"},
      {R"({"op":"list_authorized","tail":1})",
       "unknown field `tail`, expected one of `profile_id`, `network_id`, `refresh`"},
  };
  for (const Row& row : rows) {
    // Names the request in a failure message, as the checks below are shared by the rows.
    SCOPED_TRACE(row.req);
    const auto read = read_text(row.req);
    if (row.error == nullptr) {
      EXPECT_TRUE(read.ok()) << read.error();
    } else {
      // Must stop the test here, because the next line reads the error text.
      ASSERT_TRUE(read.is_error());
      EXPECT_EQ(read.error(), row.error);
    }
  }
  // Fills the whole array form, `op` and eight fields, to show that positions map to the right
  // members.
  const auto full = read_text(R"(["read","n1","p","net",7,100,"warn","x",5])");
  ASSERT_TRUE(full.ok()) << full.error();
  const auto& r = std::get<ReadLogRequest>(*full);
  EXPECT_EQ(r.profile_id, "p");
  EXPECT_EQ(r.lines, 7u);
  EXPECT_EQ(r.cursor, 100u);
  EXPECT_EQ(r.since_ts, 5);
}

// The command over a located node "n1" with a grant verified "now".
class ReadNodeLog : public ::testing::Test {
 protected:
  // Pins the zone to UTC because times in the log lines carry none, and builds a context in which
  // only node "n1" is granted.
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // Gives no session when signed out or for the profile "reauth". Otherwise it returns the same
    // credentials, without a network id, whatever was asked for.
    context.credentials = [this](std::optional<std::string_view> profile,
                                 std::optional<std::string_view>) {
      ++credential_calls;
      if (!signed_in || (profile && *profile == "reauth"))
        return std::optional<profiles::HubProfileCredentials>();
      return std::optional<profiles::HubProfileCredentials>(
          profiles::HubProfileCredentials{"p1", kTestHub, "tok", std::nullopt});
    };
    // The verifier counts its calls and never confirms a node, so a node without a cached grant is
    // refused after one call. The clock stands at kNow, the moment the seeded grant was verified,
    // so that grant has no age.
    context.authorization = {&grants,
                             [this](auto, auto, auto, auto) {
                               ++hub_calls;
                               return local_node::HubNodeVerification::unavailable();
                             },
                             [] { return kNow; }};
    context.hub_listing = [](const ListingSession&) {
      return local_node::HubNodeVerification::unavailable();
    };
    context.authorized = &authorized;
    context.watch.registry = &registry;
    context.watch.emitter = &events;
    context.watch.watchers = make_inotify_dir_watcher;
    // Differs from the command's clock below, so a test can tell which one stamped now_ts: 7 in
    // watch events, 1234 in replies.
    context.watch.now_ms = [] { return std::int64_t{7}; };
    context.now_ms = [] { return std::int64_t{1234}; };
    // The scope key must be built from the same server, token and missing network id as the
    // credentials above, or the command would not find this grant.
    auto access = grants.open(home());
    access.grants()[local_node::access_scope_key(kTestHub, "tok", std::nullopt)]["n1"] =
        local_node::GrantEntry{kNow, std::string("Node One"), std::nullopt};
  }
  // Members are destroyed in reverse order, so `events` goes before `registry`. Removing the watch
  // here does it while the emitter still exists; tests that leave no "w1" behind are unaffected.
  void TearDown() override { registry.remove("w1"); }
  std::optional<std::string> home() const { return dir.tree().home().native(); }
  // Runs the full path of reader, command and serializer, and passes on the error of whichever
  // step fails first.
  Result<std::string> call(const std::string& req) {
    auto request = read_text(req);
    if (request.is_error()) return Error(request.error());
    auto reply = read_node_log(context, *request, home());
    if (reply.is_error()) return Error(reply.error());
    return read_node_log_reply_json(*reply).dump();
  }

  static constexpr std::uint64_t kNow = 1'700'000'000;
  testing::LogDir dir;
  local_node::GrantCache grants;
  AuthorizedNodeCache authorized;
  LogWatchRegistry registry;
  testing::CapturingEmitter events;
  NodeLogContext context;
  // The resolver reads this through `this` at call time, so a test can sign out between two calls.
  bool signed_in = true;
  int credential_calls = 0;
  int hub_calls = 0;
};

TEST_F(ReadNodeLog, GoldenReplies) {
  // The file name gives the date and the line the time: midnight UTC on 2025-01-31 is 1738281600
  // s, one hour more is 1738285200 s, and in milliseconds that is the ts expected below.
  dir.write("2025-01-31.log", "[01:00:00] [INFO] hello\n");
  // With value_or a failed call shows up as a text mismatch, where reading the missing value
  // directly would not be valid.
  EXPECT_EQ(
      call(R"({"op":"read","node_id":"n1"})").value_or("error"),
      R"({"op":"read","matched":true,"files":["2025-01-31.log"],"lines":[)"
      R"({"ts":1738285200000,"level":"info","text":"[01:00:00] [INFO] hello","key":"2025-01-31.log:0"}],)"
      R"("truncated":false,"matched_count":1,"has_more":false,"next_cursor":null,"now_ts":1234})");
  EXPECT_EQ(call(R"({"op":"watch_start","watch_id":"w1","node_id":"n1"})").value_or("error"),
            R"({"op":"watch_started","watch_id":"w1","files":["2025-01-31.log"]})");
  EXPECT_TRUE(registry.contains("w1"));
  EXPECT_EQ(call(R"({"op":"watch_stop","watch_id":"w1"})").value_or("error"),
            R"({"op":"watch_stopped","watch_id":"w1"})");
  EXPECT_FALSE(registry.contains("w1"));
  // Stopping an id that was never started succeeds with the same kind of reply.
  EXPECT_EQ(call(R"(["watch_stop","never"])").value_or("error"),
            R"({"op":"watch_stopped","watch_id":"never"})");
  // The alias comes from the seeded grant, since the Hub listing is unavailable.
  EXPECT_EQ(call(R"({"op":"list_authorized"})").value_or("error"),
            R"({"op":"authorized_nodes","nodes":[{"node_id":"n1","alias":"Node One"}]})");
  EXPECT_EQ(hub_calls, 0);  // the grant was fresh
}

TEST_F(ReadNodeLog, WithoutAccessReadAnswersTheNotVerifiedPage) {
  const std::string page =
      R"({"op":"read","matched":false,"files":[],"lines":[],"truncated":false,"matched_count":0,)"
      R"("has_more":false,"next_cursor":null,"now_ts":1234})";
  // The log has a line, so the empty page comes from the refusal and not from an empty directory.
  dir.write("2025-01-31.log", "x\n");
  struct Row {
    const char* name;
    std::string req;
  };
  // The three requests stop at different steps, at the session, the grant and the id check, yet
  // must give an identical page.
  const std::vector<Row> rows = {
      {"profile needs a new sign-in", R"({"op":"read","node_id":"n1","profile_id":"reauth"})"},
      {"node not granted", R"({"op":"read","node_id":"n2"})"},
      {"invalid node id", R"({"op":"read","node_id":"../n1"})"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(call(row.req).value_or("error"), page);
  }
  // The grant for "n1" stays in the cache, so this reaches the last step, where the lookup on disk
  // fails.
  std::filesystem::remove(dir.node_dir() / "config.json");  // granted but not found
  EXPECT_EQ(call(R"({"op":"read","node_id":"n1"})").value_or("error"), page);
  // Listing has no matched flag; without a session it answers with an empty list.
  signed_in = false;
  EXPECT_EQ(call(R"({"op":"list_authorized"})").value_or("error"),
            R"({"op":"authorized_nodes","nodes":[]})");
}

TEST_F(ReadNodeLog, WatchStartChecksTheWatchIdBeforeAskingTheHub) {
  const std::string too_long(161, 'w');
  struct Row {
    const char* name;
    std::string req;
    bool signed_in;
    std::string error;
    bool event;     // the error is also sent as the watch's error event
    bool asks_hub;  // the Hub is asked about the node
  };
  // A bad id must win over a missing session and a missing grant. The last row shows the order
  // best: if the grant were checked first, it would cost a Hub call and return
  // local_node_not_verified.
  const std::vector<Row> rows = {
      {"no session, bad id", R"({"op":"watch_start","watch_id":"","node_id":"n1"})", false,
       "invalid watch_id", true, false},
      {"not granted", R"({"op":"watch_start","watch_id":"w1","node_id":"n2"})", true,
       "local_node_not_verified", false, true},
      {"granted, bad id", R"({"op":"watch_start","watch_id":"","node_id":"n1"})", true,
       "invalid watch_id", true, false},
      {"not granted, too long id",
       R"({"op":"watch_start","watch_id":")" + too_long + R"(","node_id":"n2"})", true,
       "invalid watch_id", true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    signed_in = row.signed_in;
    // Events and Hub calls add up over the rows, so the checks compare with the counts taken
    // before the call.
    const std::size_t before = events.size();
    const int hub_calls_before = hub_calls;
    const auto reply = call(row.req);
    ASSERT_TRUE(reply.is_error());
    EXPECT_EQ(reply.error(), row.error);
    // Checked right after the call with no waiting, so the error event has to be out before the
    // command returns.
    EXPECT_EQ(events.size(), before + (row.event ? 1 : 0));
    EXPECT_EQ(hub_calls - hub_calls_before, row.asks_hub ? 1 : 0);
  }
}

TEST_F(ReadNodeLog, WatchSeesOnlyLinesAfterItsStartThroughTheCommand) {
  dir.write("2025-01-31.log", "before\n");
  // The pattern is upper case and the log text lower case, so this also checks that grep ignores
  // case.
  ASSERT_TRUE(
      call(R"({"op":"watch_start","watch_id":"w1","node_id":"n1","level":"warn","grep":"DISK"})")
          .ok());
  // Both lines pass the level filter, but only the first contains "disk", so exactly one may
  // arrive.
  dir.append("2025-01-31.log", "[02:00:00] [WARN] disk almost full\n[02:00:01] [WARN] cpu\n");
  // Lines are delivered some time after the append, so the test waits, and it skips events of
  // another kind.
  const json event = events.wait_for([](const json& e) { return e.value("kind", "") == "lines"; });
  // Has to hold before the lookups below, since operator[] on a const json requires the key to
  // exist.
  ASSERT_TRUE(event.is_object());
  ASSERT_EQ(event["lines"].size(), 1u);
  EXPECT_EQ(event["lines"][0]["text"], "[02:00:00] [WARN] disk almost full");
  EXPECT_EQ(event["now_ts"], 7);
}

}  // namespace
}  // namespace ravo::node_logs
