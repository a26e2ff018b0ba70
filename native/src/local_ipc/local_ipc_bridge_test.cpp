// The bridge end to end against the stand-in node and a loopback Hub.
#include "local_ipc/local_ipc_test_fixtures.h"
#include "local_ipc/node_requests.h"
#include "local_ipc/open_local_ipc_connection.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <thread>

namespace ravo::local_ipc {
namespace {

using namespace std::chrono_literals;
using standins::HandshakeScript;
using standins::StandinScript;
using testing::BridgeHarness;

nlohmann::json parsed(const LocalIpcCommandResult& result) {
  return nlohmann::json::parse(write_local_ipc_result(result));
}

// Returns the number behind a prefix: "auth-12" with "auth-" gives 12. A wrong prefix is recorded
// without stopping, since an ASSERT cannot be used in a function that returns a value; stoull
// throws when no digits follow.
std::uint64_t id_number(const std::string& line, const std::string& prefix) {
  const nlohmann::json frame = nlohmann::json::parse(line);
  const std::string id = frame["id"];
  EXPECT_EQ(id.rfind(prefix, 0), 0u) << line;
  return std::stoull(id.substr(prefix.size()));
}

// Each test gets a new fixture object and with it a harness of its own, so scripts, counts and
// captured payloads do not carry over. SetUp stops a test whose node did not start.
class Bridge : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(h.node->ok()) << h.node->error(); }
  BridgeHarness h;
};

// Follows one connection through its whole life in a fixed order: the sequence numbers, payload
// positions and received lines checked later depend on the steps before them.
TEST_F(Bridge, ConnectEventsStatusInterruptStopAndNodeClose) {
  // Kept as text because the order of the capabilities is checked below, and the default JSON
  // object would sort its keys.
  const std::string connected_text = h.run_text(h.req("connect"));
  const nlohmann::json connected = nlohmann::json::parse(connected_text);
  ASSERT_EQ(connected["ok"], true) << connected.dump();
  EXPECT_EQ(connected["matched"], true);
  EXPECT_EQ(connected["subscribed"], true);
  EXPECT_EQ(connected["node_id"], "n1");
  EXPECT_EQ(connected["scope"], h.scope());
  EXPECT_EQ(connected["runtime"], "standin-runtime");
  EXPECT_EQ(nlohmann::ordered_json::parse(connected_text)["capabilities"].dump(),
            R"({"interrupt":true,"stop":true,"steer":false,"localAttachments":true})");
  // The first sequence number wanted is after_seq + 1: with none asked for, 0 is sent and 1 is
  // reported, although the node has no event yet.
  EXPECT_EQ(connected["replay_from_seq"], 1);
  EXPECT_EQ(connected["latest_seq"], 0);
  const std::string conn_id = connected["conn_id"];
  EXPECT_TRUE(std::regex_match(
      conn_id,
      std::regex("ipc-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << conn_id;
  // The state payload comes first, at index 0, so the events start at index 1.
  EXPECT_EQ(
      h.sink->texts().at(0),
      fmt::format(
          R"({{"kind":"state","scope":"{}","node_id":"n1","conn_id":"{}","state":"connected"}})",
          h.scope(), conn_id));

  // Exact bytes on the wire: the handshake, then the subscription.
  const auto lines = h.node->received().at(0);
  ASSERT_GE(lines.size(), 2u);
  const std::uint64_t auth = id_number(lines[0], "auth-");
  EXPECT_EQ(
      lines[0],
      fmt::format(R"({{"cmd":"auth","id":"auth-{}","node_id":"n1","token":"{}","version":1}})",
                  auth, h.node->ipc_token()));
  const std::uint64_t sub = id_number(lines[1], "req-");
  EXPECT_GT(sub, auth);
  EXPECT_EQ(lines[1], fmt::format(R"({{"after_seq":0,"cmd":"subscribe","id":"req-{}"}})", sub));

  h.node->begin_turn("t1");
  // The turn brings six events, which is also why last_seq is 6 in the status below.
  ASSERT_TRUE(h.sink->wait_events(6));
  const auto first = h.sink->payloads().at(1);
  EXPECT_EQ(first["kind"], "event");
  EXPECT_EQ(first["event"]["kind"], "phase");
  EXPECT_EQ(first["event"]["seq"], 1);
  EXPECT_EQ(first["event"]["task_id"], "t1");
  EXPECT_EQ(first["event"]["data"], (nlohmann::json{{"phase", "thinking"}}));

  const nlohmann::json status = parsed(h.run(h.req("status")));
  EXPECT_EQ(status["ok"], true) << status.dump();
  EXPECT_EQ(status["conn_id"], conn_id);
  EXPECT_EQ(status["state"], "working");
  EXPECT_EQ(status["phase"], "streaming");
  EXPECT_EQ(status["active_task_id"], "t1");
  EXPECT_EQ(status["last_seq"], 6);

  // The padded task id is accepted and reaches the node trimmed, as the last received line shows.
  const std::string interrupted = h.run_text(h.req("interrupt", "tok", R"(,"task_id":"  t1  ")"));
  EXPECT_EQ(
      interrupted,
      fmt::format(R"({{"ok":true,"matched":true,"supported":true,"conn_id":"{}","scope":"{}",)"
                  R"("node_id":"n1","interrupted":true}})",
                  conn_id, h.scope()));
  EXPECT_EQ(nlohmann::json::parse(h.node->received().at(0).back())["task_id"], "t1");
  ASSERT_TRUE(h.sink->wait_events(7));
  EXPECT_EQ(h.sink->payloads().back()["event"]["kind"], "turn_state");

  // A blank task id counts as none, so the frame carries no such member. The interrupt has ended
  // the turn, and the node's refusal comes back with matched true because the node itself was
  // reached.
  const nlohmann::json stopped = parsed(h.run(h.req("stop", "tok", R"(,"task_id":"   ")")));
  EXPECT_EQ(stopped["ok"], false);
  EXPECT_EQ(stopped["matched"], true);
  EXPECT_EQ(stopped["interrupted"], false);
  EXPECT_EQ(stopped["code"], "no_active_turn");
  EXPECT_FALSE(nlohmann::json::parse(h.node->received().at(0).back()).contains("task_id"));

  h.node->close_all_clients();
  // The reader thread reports the end of the stream, so the test waits for it to finish before
  // counting states.
  ASSERT_TRUE(h.sink->wait_reader_finished(conn_id));
  EXPECT_EQ(h.sink->count_state("disconnected"), 1u);
  EXPECT_EQ(
      h.sink->texts().back(),
      fmt::format(
          R"({{"kind":"state","scope":"{}","node_id":"n1","conn_id":"{}","state":"disconnected","code":"eof"}})",
          h.scope(), conn_id));
  EXPECT_EQ(h.registered(), 0u);

  // The ended connection is not reused: status opens a new one.
  const nlohmann::json again = parsed(h.run(h.req("status")));
  EXPECT_EQ(again["ok"], true) << again.dump();
  EXPECT_NE(again["conn_id"], conn_id);
  EXPECT_EQ(h.node->accept_count(), 2u);
}

// The three events get the numbers 1 to 3 before anyone connects. With after_seq 1 the replay
// starts at 2, so two events arrive.
TEST_F(Bridge, ReplayFromASequenceNumber) {
  for (int i = 0; i < 3; ++i) h.node->emit_event("text_delta", {{"text", "t" + std::to_string(i)}});
  const nlohmann::json connected = parsed(h.run(h.req("connect", "tok", R"(,"after_seq":1)")));
  EXPECT_EQ(connected["replay_from_seq"], 2);
  EXPECT_EQ(connected["latest_seq"], 3);
  ASSERT_TRUE(h.sink->wait_events(2));
  std::vector<std::uint64_t> seqs;
  for (const auto& p : h.sink->payloads()) {
    if (p["kind"] == "event") seqs.push_back(p["event"]["seq"]);
  }
  EXPECT_EQ(seqs, (std::vector<std::uint64_t>{2, 3}));
}

TEST_F(Bridge, TurnEventsReachTheSinkRedactedAndFiltered) {
  ASSERT_EQ(parsed(h.run(h.req("connect")))["ok"], true);
  h.node->emit_event(
      "stdout", {{"text", "node token " + h.node->ipc_token()}, {"config", h.node->node_token()}});
  h.node->begin_turn("t2");
  h.node->finish_turn({"a.txt"});
  ASSERT_TRUE(h.sink->wait_events(10));
  const auto payloads = h.sink->payloads();
  const auto& leaked = payloads.at(1)["event"]["data"];
  EXPECT_EQ(leaked["text"], "node token [REDACTED]");
  std::set<std::string> kinds;
  nlohmann::json completed;
  for (const auto& p : payloads) {
    if (p["kind"] != "event") continue;
    kinds.insert(p["event"]["kind"].get<std::string>());
    if (p["event"]["kind"] == "task_completed") completed = p["event"]["data"];
  }
  EXPECT_EQ(kinds.size(), 9u);
  // Comparing the whole text also catches a member that should have been filtered out; single
  // lookups would miss it.
  EXPECT_EQ(
      completed.dump(),
      R"({"ok":true,"reply_attachments":[{"local_node_id":"n1","local_only":true,"local_rel_path":"a.txt",)"
      R"("mime":"text/plain","name":"a.txt","size":26,"type":"file"}],"status":"completed","task_id":"t2"})");
}

// With the node's record deleted, a second discovery would have no record to read, so the second
// status has to be answered over the open connection. The Hub call count and the accept count
// confirm it. The three received lines are the handshake and the two status requests.
TEST_F(Bridge, StatusReusesTheConnectionWithoutNewChecks) {
  ASSERT_EQ(parsed(h.run(h.req("status")))["ok"], true);
  const std::size_t hub_calls = h.hub.seen().size();
  std::filesystem::remove(h.node->record_path());
  const nlohmann::json second = parsed(h.run(h.req("status")));
  EXPECT_EQ(second["ok"], true) << second.dump();
  EXPECT_EQ(h.hub.seen().size(), hub_calls);
  EXPECT_EQ(h.node->accept_count(), 1u);
  // Status makes no subscription.
  EXPECT_EQ(h.node->received().at(0).size(), 3u);
}

struct HandshakeCase {
  const char* name;
  std::function<void(StandinScript&)> script;
  std::string code;
  std::string message;  // empty: not checked
};

// Each scripted handshake outcome maps to a code and a message. Refusal codes pass through
// selectively: too_many_clients keeps its name and the node's text, while expired becomes
// auth_failed. matched stays true throughout, because the node was found and the failure came
// later.
TEST_F(Bridge, HandshakeFailureTable) {
  const std::string token = h.node->ipc_token();
  const std::vector<HandshakeCase> cases = {
      {"refuse auth_timeout",
       [](StandinScript& s) {
         s.handshake = HandshakeScript::refuse;
         s.refuse_code = "auth_timeout";
       },
       "auth_timeout", "本机 IPC 鉴权失败"},
      {"refuse too_many_clients",
       [](StandinScript& s) {
         s.handshake = HandshakeScript::refuse;
         s.refuse_code = "too_many_clients";
         s.refuse_error = "busy";
       },
       "too_many_clients", "busy"},
      {"refuse expired",
       [](StandinScript& s) {
         s.handshake = HandshakeScript::refuse;
         s.refuse_code = "expired";
       },
       "auth_failed", "本机 IPC 鉴权失败"},
      {"token in error",
       [token](StandinScript& s) {
         // A node that echoes the token in its error must not get it shown: the text arrives as
         // "bad [REDACTED]".
         s.handshake = HandshakeScript::refuse;
         s.refuse_error = "bad " + token;
       },
       "auth_failed", "bad [REDACTED]"},
      {"close before reply",
       [](StandinScript& s) { s.handshake = HandshakeScript::close_before_reply; }, "auth_closed",
       "本机 IPC 握手被服务端关闭"},
      {"not json", [](StandinScript& s) { s.handshake = HandshakeScript::non_json; },
       "invalid_json", "本机 IPC 握手响应无效"},
      {"wrong node id", [](StandinScript& s) { s.handshake = HandshakeScript::wrong_node_id; },
       "node_id_mismatch", "本机 IPC 握手返回的 node_id 不匹配，已断开连接"},
      {"oversize", [](StandinScript& s) { s.handshake = HandshakeScript::oversize; },
       "frame_too_large", "本机 IPC 握手超时或帧异常"},
      {"invalid utf8", [](StandinScript& s) { s.handshake = HandshakeScript::invalid_utf8; },
       "invalid_utf8", "本机 IPC 握手超时或帧异常"},
  };
  for (const HandshakeCase& c : cases) {
    h.node->script([&](StandinScript& s) {
      // Starts from the defaults each time. Without this the "busy" text of an earlier case would
      // replace the fallback message expected for expired.
      s = StandinScript{};
      c.script(s);
    });
    const nlohmann::json result = parsed(h.run(h.req("status")));
    EXPECT_EQ(result["ok"], false) << c.name;
    EXPECT_EQ(result["matched"], true) << c.name;
    EXPECT_EQ(result["code"], c.code) << c.name;
    if (!c.message.empty()) {
      EXPECT_EQ(result["error"], c.message) << c.name;
    }
    EXPECT_EQ(h.registered(), 0u) << c.name;
  }
}

TEST_F(Bridge, NodeAtItsClientLimitRefusesAnotherDesktop) {
  h.node->script([](StandinScript& s) { s.max_clients = 1; });
  ASSERT_EQ(parsed(h.run(h.req("status")))["ok"], true);
  LocalIpcContext other = h.context();
  // A registry of its own makes this context a second client; with the first one the request would
  // reuse the open connection and not meet the limit.
  other.registry = std::make_shared<LocalIpcRegistry>();
  auto request = testing::read_request_text(h.req("status"));
  ASSERT_TRUE(request.ok());
  const nlohmann::json refused = parsed(run_local_ipc_operation(*request, other));
  EXPECT_EQ(refused["code"], "too_many_clients");
  EXPECT_EQ(refused["error"], "too many clients");
  auto [guard, poisoned] = other.registry->mutex.lock();
  close_local_ipc_registry(*other.registry);
}

// The record still leads to the node but holds a token it does not accept, so the refusal comes
// from the handshake and matched is true.
TEST_F(Bridge, WrongRecordTokenIsRefusedByTheNode) {
  h.tree.write_record(h.node->node_dir(),
                      h.tree.default_record("n1", h.hub.url(), std::nullopt, "not-the-token-123"));
  const nlohmann::json result = parsed(h.run(h.req("connect")));
  EXPECT_EQ(result["code"], "auth_failed");
  EXPECT_EQ(result["matched"], true);
}

TEST_F(Bridge, SilentNodeTimesOutAfterAboutTwoAndAHalfSeconds) {
  h.node->script([](StandinScript& s) { s.handshake = HandshakeScript::silent; });
  const auto start = std::chrono::steady_clock::now();
  const nlohmann::json result = parsed(h.run(h.req("status")));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(result["code"], "timeout");
  EXPECT_EQ(result["error"], "本机 IPC 握手超时或帧异常");
  // The lower bound shows that the wait took place, with 100 ms of slack under the 2.5 s in the
  // test's name.
  EXPECT_GE(took, 2400ms);
  // A handshake that never timed out would hang; seconds of room for a busy machine.
  EXPECT_LT(took, 6000ms);
}

// The credential reader is replaced, which makes both outcomes testable without a second user: an
// id one above our own is a mismatch, and no id at all is a failed check rather than a pass.
TEST_F(Bridge, PeerUidChecks) {
  struct Case {
    PeerCredentialReader reader;
    std::string code;
  };
  const std::vector<Case> cases = {
      {[](int) -> std::optional<uid_t> { return ::geteuid() + 1; }, "peer_uid_mismatch"},
      {[](int) -> std::optional<uid_t> { return std::nullopt; }, "peer_uid_check_failed"},
  };
  for (const Case& c : cases) {
    h.peer_uid = c.reader;
    const nlohmann::json result = parsed(h.run(h.req("connect")));
    EXPECT_EQ(result["code"], c.code);
    EXPECT_EQ(result["matched"], true);
  }
  // Refused before the handshake: the node never saw a token.
  for (const auto& lines : h.node->received()) EXPECT_TRUE(lines.empty());
}

// A real peer of another user: a child that drops to nobody before it
// creates and listens on its socket.
TEST(BridgePeer, ForeignUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to switch users";
  char dir_template[] = "/tmp/rvpeerXXXXXX";
  ASSERT_NE(::mkdtemp(dir_template), nullptr);
  // mkdtemp gives the directory mode 0700, so it is opened up here; otherwise the child could not
  // create its socket there after the switch of user.
  const std::string dir = dir_template;
  ::chmod(dir.c_str(), 0777);
  const std::string path = dir + "/peer.sock";
  // Carries one byte from child to parent once the socket is listening, so the parent does not
  // connect too early.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group goes first, because after giving up root the process may no longer change it. The
    // child leaves through _exit so that it does not run the test program's own shutdown.
    if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) ::_exit(1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // For a connecting client the kernel reports the credentials the listener had at listen, so
    // the switch of user must come before this.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 4) != 0)
      ::_exit(2);
    (void)!::write(ready[1], "r", 1);
    const int client = ::accept(fd, nullptr, nullptr);
    char buffer[512];
    while (client >= 0 && ::recv(client, buffer, sizeof buffer, 0) > 0) {
    }
    ::_exit(0);
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  LocalIpcOpenRequest open;
  open.registry = std::make_shared<LocalIpcRegistry>();
  open.scope = "s";
  open.endpoint = {"n1", path, "ipc-token-foreign"};
  open.expected_uid = ::geteuid();
  open.sink = std::make_shared<testing::CapturingSink>();
  auto opened = open_local_ipc_connection(open);
  const LocalIpcError* error = ipc_error(opened);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code, "peer_uid_mismatch");
  // The child ends when its recv loop does, so this wait also shows that the refused connection
  // was closed; one left open would hang here.
  int status = 0;
  ::waitpid(child, &status, 0);
  std::filesystem::remove_all(dir);
}

TEST(BridgePeer, ListenerThatNeverAcceptsFailsTheConnectInAboutTwoSeconds) {
  char dir_template[] = "/tmp/rvbackXXXXXX";
  ASSERT_NE(::mkdtemp(dir_template), nullptr);
  const std::string path = std::string(dir_template) + "/full.sock";
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // A backlog of 0 keeps the queue as short as the kernel allows, so a few pending connections
  // fill it.
  ASSERT_EQ(::listen(listener, 0), 0);
  // Fill the backlog without ever accepting.
  std::vector<int> fillers;
  for (int i = 0; i < 4; ++i) {
    // Non-blocking, because a connect to a full queue would otherwise block the test itself.
    // Results are ignored, since attempts that find the queue full are expected to fail.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    fillers.push_back(fd);
  }
  LocalIpcOpenRequest open;
  open.registry = std::make_shared<LocalIpcRegistry>();
  open.endpoint = {"n1", path, "ipc-token"};
  open.expected_uid = ::geteuid();
  open.sink = std::make_shared<testing::CapturingSink>();
  const auto start = std::chrono::steady_clock::now();
  auto opened = open_local_ipc_connection(open);
  const auto took = std::chrono::steady_clock::now() - start;
  const LocalIpcError* error = ipc_error(opened);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code, "connect_failed");
  EXPECT_EQ(error->message, "无法连接本机 IPC socket（节点可能已重启），已回退 Hub 通道");
  EXPECT_GE(took, 1500ms);
  // A connect without its send timeout would block for good.
  EXPECT_LT(took, 6000ms);
  for (int fd : fillers) ::close(fd);
  ::close(listener);
  std::filesystem::remove_all(dir_template);
}

TEST_F(Bridge, LateReplyTimesOutAndTheNextRequestWorks) {
  ASSERT_EQ(parsed(h.run(h.req("status")))["ok"], true);
  // 3.1 s is longer than a status request waits, as the timeout below shows. A late answer costs
  // that request but not the connection: the accept count is still 1 at the end.
  h.node->script([](StandinScript& s) { s.reply_delay["status"] = 3100ms; });
  const nlohmann::json late = parsed(h.run(h.req("status")));
  EXPECT_EQ(late["code"], "timeout");
  EXPECT_EQ(late["error"], "本机 IPC 响应超时，已回退 Hub 通道");
  h.node->script([](StandinScript& s) { s.reply_delay.clear(); });
  // The late reply arrives now and finds nobody; the next one is answered.
  const nlohmann::json next = parsed(h.run(h.req("status")));
  EXPECT_EQ(next["ok"], true) << next.dump();
  EXPECT_EQ(h.node->accept_count(), 1u);
}

TEST_F(Bridge, CloseWhileWaitingEndsTheRequestAtOnce) {
  ASSERT_EQ(parsed(h.run(h.req("status")))["ok"], true);
  h.node->script([](StandinScript& s) { s.reply_delay["status"] = 2500ms; });
  std::thread closer([&] {
    // Three lines on the first connection are the handshake, the first status and the second one,
    // so the registry is closed while the second request is waiting for its reply.
    ASSERT_TRUE(h.node->wait_received([](const auto& lines) { return lines.at(0).size() >= 3; }));
    auto [guard, poisoned] = h.registry->mutex.lock();
    close_local_ipc_registry(*h.registry);
  });
  const auto start = std::chrono::steady_clock::now();
  const nlohmann::json result = parsed(h.run(h.req("status")));
  closer.join();
  // Before the node's reply (2.5 s) would have come.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2000ms);
  EXPECT_EQ(result["code"], "disconnected");
  // The sink hears of a connection that the node ended, as in the first test, but not of one
  // closed from this side.
  EXPECT_EQ(h.sink->count_state("disconnected"), 0u);
}

TEST_F(Bridge, OversizedRequestClosesTheConnection) {
  ASSERT_EQ(parsed(h.run(h.req("status")))["ok"], true);
  const auto connection = h.connection_of("n1");
  // 4096 letters plus the rest of the frame exceed the 4095-byte body limit. Nothing goes out, yet
  // the failed write still closes the connection.
  const nlohmann::json result =
      parsed(h.run(h.req("interrupt", "tok", R"(,"task_id":")" + std::string(4096, 't') + "\"")));
  EXPECT_EQ(result["code"], "frame_too_large");
  EXPECT_EQ(result["error"], "写入本机 IPC 失败，已回退 Hub 通道");
  EXPECT_TRUE(connection->is_closed());
  // Waiting for the reader first matters: a count of zero taken before it finished could simply be
  // too early.
  ASSERT_TRUE(h.sink->wait_reader_finished(connection->conn_id()));
  EXPECT_EQ(h.sink->count_state("disconnected"), 0u);
}

// Replies are matched by id, not by order. Of the five frames the fourth answers the request: its
// id is the waiting one and its kind is not an event kind, so its type does not turn it into an
// event. The first match takes the entry, which leaves the duplicate without one.
TEST_F(Bridge, RepliesTheReaderMustSortOut) {
  ASSERT_EQ(parsed(h.run(h.req("status")))["ok"], true);
  h.node->script([](StandinScript& s) {
    s.split_writes = true;
    s.crlf = true;
    s.replies["status"] = [](const nlohmann::json& request) {
      const std::string id = request["id"];
      return std::vector<std::string>{
          R"({"id":"req-999999999","ok":true,"state":"wrong"})",  // nobody waits
          R"({"type":"event","kind":"progress","data":{}})",      // no id: dropped
          "not json at all",                                      // skipped
          // The reply, although typed as an event of a kind that is not one.
          R"({"type":"event","kind":"progress","id":")" + id +
              R"(","ok":true,"state":"idle","last_seq":-4,"phase":7})",
          R"({"id":")" + id + R"(","ok":true,"state":"duplicate"})",  // finds no entry
      };
    };
  });
  const nlohmann::json result = parsed(h.run(h.req("status")));
  EXPECT_EQ(result["state"], "idle");
  // last_seq -4 and phase 7 have the wrong form for these members and are left out instead of
  // failing the reply.
  EXPECT_FALSE(result.contains("last_seq"));
  EXPECT_FALSE(result.contains("phase"));
  h.node->script([](StandinScript& s) { s.replies.clear(); });
  // Also shows that the duplicate was not kept for the next request, which would then report
  // "duplicate".
  EXPECT_EQ(parsed(h.run(h.req("status")))["state"], "idle");
  EXPECT_EQ(h.sink->count_events(), 0u);
}

struct ReplyCase {
  const char* name;
  std::string op;
  std::string reply;     // members after "id"
  std::string expected;  // the result's members after "supported" (conn fields stripped)
};

// Codes from a node are filtered by shape for status: node_busy passes, while "Bad Code!" or one
// of 65 letters is replaced by status_failed and the fallback text. For interrupt and stop an
// interrupted member is present in each result, and a code is kept after redaction.
TEST_F(Bridge, NodeReplyTable) {
  const std::string token = h.node->ipc_token();
  const std::vector<ReplyCase> cases = {
      {"status refused, word code", "status",
       R"("ok":false,"code":"node_busy","error":"busy )" + token + "\"",
       R"("code":"node_busy","error":"busy [REDACTED]")"},
      {"status refused, odd code", "status", R"("ok":false,"code":"Bad Code!")",
       R"("code":"status_failed","error":"查询本机 IPC 状态失败")"},
      {"status refused, long code", "status",
       R"("ok":false,"code":")" + std::string(65, 'a') + "\"",
       R"("code":"status_failed","error":"查询本机 IPC 状态失败")"},
      {"stop with ok only", "stop", R"("ok":true)", R"("interrupted":false)"},
      {"interrupt refused", "interrupt",
       R"("ok":false,"interrupted":false,"code":"rate_limited","reason":"slow","error":"later")",
       R"("code":"rate_limited","reason":"slow","error":"later","interrupted":false)"},
      {"interrupt code redacted", "interrupt", R"("ok":"yes","code":")" + token + "\"",
       R"("code":"[REDACTED]","interrupted":false)"},
  };
  ASSERT_EQ(parsed(h.run(h.req("status")))["ok"], true);
  for (const ReplyCase& c : cases) {
    // A copy the reply function can capture by value, because it runs after this call to script
    // has returned.
    const std::string members = c.reply;
    h.node->script([&](StandinScript& s) {
      s.replies.clear();
      s.replies[c.op] = [members](const nlohmann::json& request) {
        return std::vector<std::string>{R"({"id":")" + request["id"].get<std::string>() + "\"," +
                                        members + "}"};
      };
    });
    std::string text = h.run_text(h.req(c.op));
    nlohmann::json result = nlohmann::json::parse(text);
    std::string rest;
    for (const char* key : {"conn_id", "scope", "node_id"}) result.erase(key);
    // The order of members is part of what is checked, so the text is parsed again with an
    // order-keeping type. The six common members are skipped and the rest joined: a stop reply
    // with ok alone leaves "interrupted":false.
    const auto ordered = nlohmann::ordered_json::parse(text);
    for (const auto& [key, value] : ordered.items()) {
      if (key == "ok" || key == "matched" || key == "supported" || key == "conn_id" ||
          key == "scope" || key == "node_id")
        continue;
      rest += (rest.empty() ? "" : ",") + nlohmann::json(key).dump() + ":" + value.dump();
    }
    EXPECT_EQ(rest, c.expected) << c.name;
    EXPECT_EQ(result["matched"], true) << c.name;
  }
}

// The handshake succeeds here and the subscription is refused, so an open connection has to be
// closed and unregistered again. The sink is told neither connected nor disconnected: the
// connected state waits for an accepted subscription.
TEST_F(Bridge, SubscribeRefusalClosesAndUnregisters) {
  const std::string token = h.node->ipc_token();
  struct Case {
    std::string reply;
    std::string code;
    std::string error;
  };
  const std::vector<Case> cases = {
      {R"("ok":false)", "subscribe_failed", "订阅本机 IPC 过程流失败"},
      {R"("ok":false,"code":"replay_gone","error":"gone )" + token + "\"", "replay_gone",
       "gone [REDACTED]"},
      {R"("ok":false,"code":"DROP TABLE")", "subscribe_failed", "订阅本机 IPC 过程流失败"},
  };
  for (const Case& c : cases) {
    const std::string members = c.reply;
    h.node->script([&](StandinScript& s) {
      s.replies["subscribe"] = [members](const nlohmann::json& request) {
        return std::vector<std::string>{R"({"id":")" + request["id"].get<std::string>() + "\"," +
                                        members + "}"};
      };
    });
    const nlohmann::json result = parsed(h.run(h.req("connect")));
    EXPECT_EQ(result["code"], c.code);
    EXPECT_EQ(result["error"], c.error);
    EXPECT_EQ(result["matched"], true);
    EXPECT_EQ(h.registered(), 0u);
  }
  EXPECT_EQ(h.sink->count_state("connected"), 0u);
  EXPECT_EQ(h.sink->count_state("disconnected"), 0u);
}

// These refusals come before a connection to the node is made, so matched is false and the results
// carry neither conn_id nor scope. Whole texts are compared, which fixes the member order as well.
TEST_F(Bridge, ChecksBeforeAConnection) {
  struct Case {
    const char* name;
    std::function<void(BridgeHarness&)> setup;
    std::string req;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"blank node id", nullptr,
       R"({"op":"connect","node_id":"   ","server_url":"http://x","token":"t"})",
       R"({"ok":false,"matched":false,"supported":true,"code":"invalid_node_id","error":"非法 node_id"})"},
      {"no home", [](BridgeHarness& b) { b.no_home = true; }, "",
       R"({"ok":false,"matched":false,"supported":true,"code":"home_missing","error":"无法定位用户主目录"})"},
      {"not listed", nullptr, "other-token",
       R"({"ok":false,"matched":false,"supported":true,"code":"unauthorized","error":"当前账号无权访问该本机节点"})"},
      {"not here", [](BridgeHarness& b) { std::filesystem::remove_all(b.node->node_dir()); }, "",
       R"({"ok":false,"matched":false,"supported":true,"code":"not_local","error":"目标节点未运行在本机"})"},
  };
  for (const Case& c : cases) {
    BridgeHarness b;
    ASSERT_TRUE(b.node->ok());
    if (c.setup) c.setup(b);
    std::string req = c.req;
    // These requests cannot be written in the table, since b.req needs that case's own harness. An
    // empty text stands for a plain connect and "other-token" for a status under that token.
    if (req.empty()) req = b.req("connect");
    if (req == "other-token") req = b.req("status", "other-token");
    EXPECT_EQ(b.run_text(req), c.expected) << c.name;
  }
}

TEST_F(Bridge, DiscoveryRefusalIsUnmatched) {
  nlohmann::json record =
      h.tree.default_record("n1", h.hub.url(), std::nullopt, h.node->ipc_token());
  record["version"] = 2;
  h.tree.write_record(h.node->node_dir(), record);
  const nlohmann::json result = parsed(h.run(h.req("connect")));
  EXPECT_EQ(result["matched"], false);
  EXPECT_EQ(result["code"], "protocol_version_mismatch");
  EXPECT_EQ(h.node->accept_count(), 0u);
}

// The scope changes before access is checked: a connect for a second account closes the first
// account's connection and takes over the registry's scope, although the request itself is then
// refused.
TEST_F(Bridge, AnotherAccountClosesTheFirstEvenWhenRefused) {
  ASSERT_EQ(parsed(h.run(h.req("connect")))["ok"], true);
  const auto first = h.connection_of("n1");
  ASSERT_NE(first, nullptr);
  const nlohmann::json refused = parsed(h.run(h.req("connect", "second-account")));
  EXPECT_EQ(refused["code"], "unauthorized");
  EXPECT_TRUE(first->is_closed());
  EXPECT_EQ(h.registered(), 0u);
  ASSERT_TRUE(h.sink->wait_reader_finished(first->conn_id()));
  EXPECT_EQ(h.sink->count_state("disconnected"), 0u);
  auto [guard, poisoned] = h.registry->mutex.lock();
  EXPECT_EQ(h.registry->scope, h.scope("second-account"));
}

// For disconnect, matched tells whether there was a connection to close; ok is true either way,
// and the node id is trimmed.
TEST_F(Bridge, DisconnectAndClearScope) {
  EXPECT_EQ(h.run_text(R"({"op":"disconnect","node_id":" n1 "})"),
            R"({"ok":true,"matched":false,"supported":true,"node_id":"n1"})");
  ASSERT_EQ(parsed(h.run(h.req("connect")))["ok"], true);
  EXPECT_EQ(h.run_text(R"({"op":"disconnect","node_id":"n1"})"),
            R"({"ok":true,"matched":true,"supported":true,"node_id":"n1"})");
  EXPECT_EQ(h.registered(), 0u);

  struct Case {
    std::string req;
    bool closes;
  };
  // The given scope is the one to keep: naming the current one, padded or not, leaves its
  // connection alone, while an absent, null, blank or different scope closes it.
  const std::vector<Case> cases = {
      {R"({"op":"clear_scope","scope":")" + h.scope() + "\"}", false},
      {R"({"op":"clear_scope","scope":" )" + h.scope() + " \"}", false},
      {R"({"op":"clear_scope"})", true},
      {R"({"op":"clear_scope","scope":null})", true},
      {R"({"op":"clear_scope","scope":"  "})", true},
      {R"({"op":"clear_scope","scope":"another"})", true},
  };
  for (const Case& c : cases) {
    // Opens a connection again after a case that closed it, so each case starts with one.
    ASSERT_EQ(parsed(h.run(h.req("status")))["ok"], true) << c.req;
    EXPECT_EQ(h.run_text(c.req), R"({"ok":true,"matched":true,"supported":true})");
    EXPECT_EQ(h.registered(), c.closes ? 0u : 1u) << c.req;
  }
}

// Linux limits thread names to 15 characters, and the full name has 10 + 12 = 22. The system
// therefore carries just the last 12, "ipc-" plus eight hex digits, looked up below among the
// threads of this process.
TEST_F(Bridge, ReaderThreadCarriesItsName) {
  const nlohmann::json connected = parsed(h.run(h.req("connect")));
  const std::string conn_id = connected["conn_id"];
  const auto connection = h.connection_of("n1");
  ASSERT_NE(connection, nullptr);
  EXPECT_EQ(connection->reader_thread_name(), "local-ipc-" + conn_id.substr(0, 12));
  EXPECT_EQ(connection->reader_thread_name().size(), 22u);
  bool found = false;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(entry.path() / "comm");
    std::string name;
    std::getline(comm, name);
    found = found || name == conn_id.substr(0, 12);
  }
  EXPECT_TRUE(found);
}

TEST_F(Bridge, CloseAllClosesEverythingOnTheSharedRegistry) {
  // Replaced before the first request, because close_all_local_ipc_connections takes no argument
  // and works on the shared registry.
  h.registry = shared_local_ipc_registry();
  ASSERT_EQ(parsed(h.run(h.req("connect")))["ok"], true);
  const auto connection = h.connection_of("n1");
  ASSERT_NE(connection, nullptr);
  h.node->script([](StandinScript& s) { s.reply_delay["status"] = 2500ms; });
  std::thread waiting([&] { EXPECT_EQ(parsed(h.run(h.req("status")))["code"], "disconnected"); });
  // Here the three lines are handshake, subscription and status, so the status request is in
  // flight when the close comes.
  ASSERT_TRUE(h.node->wait_received([](const auto& lines) { return lines.at(0).size() >= 3; }));
  const auto start = std::chrono::steady_clock::now();
  close_all_local_ipc_connections();  // what a profile switch calls
  waiting.join();
  // Before the node's reply (2.5 s) would have come.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2000ms);
  EXPECT_TRUE(connection->is_closed());
  ASSERT_TRUE(h.sink->wait_reader_finished(connection->conn_id()));
  EXPECT_EQ(h.sink->count_state("disconnected"), 0u);
  auto [guard, poisoned] = h.registry->mutex.lock();
  EXPECT_FALSE(h.registry->scope);
  EXPECT_TRUE(h.registry->connections.empty());
}

}  // namespace
}  // namespace ravo::local_ipc
