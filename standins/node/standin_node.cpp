/*
 * Serves a node's line-based JSON protocol on a NodeTree's socket, with replies that a test can
 * script. One thread accepts connections and starts a reading thread per client, which passes its
 * first lines to the handshake and, once authenticated, the later ones to the command handler.
 * Events get consecutive sequence numbers, go to the subscribed clients and stay in a bounded
 * ring, from which a late subscriber is caught up. Script, turn state, ring and client flags share
 * one mutex, and a condition variable announces received lines and connections that come or go.
 * Where both locks are needed, the node's mutex is taken before a client's write mutex.
 */
#include "node/standin_node.h"

#include "common/uuid.h"

#include <fmt/format.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <fstream>

namespace ravo::standins {

namespace fs = std::filesystem;

namespace {

// Events kept for replay; a subscriber that is further behind gets a "dropped" event for the gap.
constexpr std::size_t kRingEvents = 512;

std::string random_token() {
  // Two UUIDs without their dashes give 64 hex digits, of which the first 40 are kept.
  std::string token;
  for (int i = 0; i < 2; ++i) {
    auto uuid = random_uuid_v4();
    std::string text = uuid.ok() ? uuid.release_value()
                                 : std::string("0123456789abcdef0123456789abcdef");
    text.erase(std::remove(text.begin(), text.end(), '-'), text.end());
    token += text;
  }
  return token.substr(0, 40);
}

std::string now_text() {
  const auto now = std::chrono::system_clock::now();
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  // The padding keeps the fraction right: 5 ms past a second gives ".005", not ".5".
  return fmt::format("{}.{:03}", ms / 1000, ms % 1000);
}

void send_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    // send may take part of the data, hence the loop. MSG_NOSIGNAL turns a write to a closed peer
    // into an error instead of a SIGPIPE that would end the process; the rest of the data is then
    // dropped, and the reading thread notices the end by itself.
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

}  // namespace

// One connection, shared by clients_ and its reading thread. It stays in clients_ after it ends,
// so its descriptor remains open and its number cannot be reused while shutdown may still be
// called on it.
struct StandinNode::Client {
  int fd = -1;
  // Keeps frames whole when the reading thread replies while another thread emits an event.
  std::mutex write_mutex;
  std::vector<std::string> lines;  // under the node's mutex
  bool authenticated = false;      // under the node's mutex
  bool subscribed = false;         // under the node's mutex
  bool ended = false;              // under the node's mutex
  ~Client() {
    if (fd >= 0) ::close(fd);
  }
};

StandinNode::StandinNode(NodeTree& tree, StandinNodeOptions options)
    : tree_(tree), options_(std::move(options)) {
  // Must precede write_record and the handshake, which both use the token.
  if (options_.ipc_token.empty()) options_.ipc_token = random_token();
  if (!tree_.ok()) {
    error_ = "no home directory";
    return;
  }
  node_dir_ = tree_.make_node_dir(NodePlace::nodes, options_.node_id);
  nlohmann::json config = {{"node_id", options_.node_id},
                           {"hub", options_.hub_url},
                           {"runtime", options_.runtime},
                           {"alias", "stand-in " + options_.node_id},
                           {"node_token", options_.node_token}};
  if (options_.network_id) config["network_id"] = *options_.network_id;
  if (options_.workdir) config["workdir"] = options_.workdir->native();
  tree_.write_config(node_dir_, config);
  // A failed step stores its message in error_ and returns before the acceptor starts, so the
  // destructor has to cope with a half-built node.
  if (auto listening = tree_.listen_socket(options_.node_id); !listening) {
    error_ = listening.error();
    return;
  }
  // Tighter than the check in listen_socket_at, which allows 107 bytes on Linux. It comes before
  // the record is written, so a path that is too long is not published.
  if (tree_.socket_path().native().size() > 103) {
    error_ = "socket path longer than 103 bytes: " + tree_.socket_path().native();
    return;
  }
  tree_.write_record(node_dir_, tree_.default_record(options_.node_id, options_.hub_url,
                                                     options_.network_id, options_.ipc_token));
  if (::pipe2(wake_pipe_, O_CLOEXEC) != 0) {
    error_ = "pipe failed";
    return;
  }
  // Started last, because the loop uses the wake pipe at once. Clients that connect between listen
  // and this line wait in the socket's backlog.
  acceptor_ = std::thread([this] { accept_loop(); });
}

StandinNode::~StandinNode() {
  {
    std::lock_guard lock(mutex_);
    // Set under the same lock as the shutdowns: a connection accepted later sees stopping_ in
    // accept_loop and is dropped, so no reading thread is left waiting in recv.
    stopping_ = true;
    for (const auto& client : clients_) ::shutdown(client->fd, SHUT_RDWR);
  }
  if (wake_pipe_[1] >= 0) {
    const char byte = 1;
    (void)!::write(wake_pipe_[1], &byte, 1);
  }
  // The acceptor is joined before the thread list is taken, since it is the one that adds to the
  // list.
  if (acceptor_.joinable()) acceptor_.join();
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    threads.swap(client_threads_);
  }
  // Joined without the lock, because serve takes mutex_ on its way out and would otherwise
  // deadlock with this thread.
  for (auto& thread : threads) thread.join();
  for (int fd : wake_pipe_) {
    if (fd >= 0) ::close(fd);
  }
  if (!node_dir_.empty()) {
    std::error_code ec;
    fs::remove(record_path(), ec);
  }
  tree_.close_socket();
}

void StandinNode::script(const std::function<void(StandinScript&)>& change) {
  std::lock_guard lock(mutex_);
  // The callback runs under mutex_, so it must not call node methods that take the same lock.
  change(script_);
  // write_line reads these two copies without mutex_, which emit_locked already holds when it
  // calls it.
  crlf_ = script_.crlf;
  split_writes_ = script_.split_writes;
}

void StandinNode::accept_loop() {
  for (;;) {
    pollfd fds[2] = {{tree_.socket_fd(), POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Checked before accept, so that stopping wins over a connection that is waiting too.
    if (fds[1].revents != 0) return;
    const int fd = ::accept4(tree_.socket_fd(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    auto client = std::make_shared<Client>();
    client->fd = fd;
    std::lock_guard lock(mutex_);
    // Leaving here destroys the Client, which closes the new descriptor.
    if (stopping_) return;
    clients_.push_back(client);
    // The lambda copies the shared pointer, which keeps the Client alive as long as its thread
    // runs.
    client_threads_.emplace_back([this, client] { serve(client); });
    changed_.notify_all();
  }
}

void StandinNode::write_line(Client& client, const std::string& line) {
  // Copies of the script's line knobs: callers may or may not hold the lock.
  const bool crlf = crlf_.load();
  const bool split = split_writes_.load();
  const std::string frame = line + (crlf ? "\r\n" : "\n");
  // Held through the pauses as well, so no other frame lands between the pieces.
  std::lock_guard lock(client.write_mutex);
  if (!split || frame.size() < 3) {
    send_all(client.fd, frame.data(), frame.size());
    return;
  }
  // A frame of 10 bytes goes out as 3, 3 and 4; the last piece takes the remainder. Frames under 3
  // bytes would give a third of 0 and are sent whole above.
  const std::size_t third = frame.size() / 3;
  send_all(client.fd, frame.data(), third);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  send_all(client.fd, frame.data() + third, third);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  send_all(client.fd, frame.data() + 2 * third, frame.size() - 2 * third);
}

void StandinNode::serve(const std::shared_ptr<Client>& client) {
  std::string pending;
  char buffer[4096];
  bool open = true;
  while (open) {
    const ssize_t n = ::recv(client->fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    // 0 means that the peer closed or that this side called shutdown; both end the loop. An
    // unfinished line in pending is not recorded.
    if (n <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(n));
    std::size_t end;
    // One recv can bring several lines or part of one, so complete lines are cut off and the rest
    // waits for more data.
    while (open && (end = pending.find('\n')) != std::string::npos) {
      std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      bool authenticated = false;
      {
        std::lock_guard lock(mutex_);
        // Recorded before it is handled, so refused handshakes and malformed lines show up in
        // received() too. A waiter can therefore wake before the reply is sent.
        client->lines.push_back(line);
        authenticated = client->authenticated;
        changed_.notify_all();
      }
      // With exceptions off, bad JSON gives a discarded value that is no object: the handshake
      // check rejects it, and after authentication it is ignored.
      const nlohmann::json frame = nlohmann::json::parse(line, nullptr, false);
      if (!authenticated) {
        open = handshake(client, frame);
      } else if (frame.is_object()) {
        answer(client, frame);
      }
    }
  }
  ::shutdown(client->fd, SHUT_RDWR);
  std::lock_guard lock(mutex_);
  // The shutdown above lets the peer see the end although the descriptor stays open. From here on
  // the client gets no events and no longer counts as live.
  client->ended = true;
  client->subscribed = false;
  changed_.notify_all();
}

// Returns whether serve should go on reading. It works on a copy of the script, so the replies are
// written without mutex_. A client that gets true without being authenticated has its next line
// treated as a handshake again.
bool StandinNode::handshake(const std::shared_ptr<Client>& client, const nlohmann::json& frame) {
  StandinScript script;
  std::size_t active = 0;
  {
    std::lock_guard lock(mutex_);
    script = script_;
    // This client is not authenticated yet, so it does not count itself.
    for (const auto& other : clients_) active += other->authenticated && !other->ended ? 1 : 0;
  }
  const std::string id = frame.is_object() && frame.contains("id") && frame["id"].is_string()
                             ? frame["id"].get<std::string>()
                             : "";
  auto refuse = [&](const std::string& code, const std::optional<std::string>& error) {
    nlohmann::json reply = {{"ok", false}, {"code", code}};
    if (!id.empty()) reply["id"] = id;
    if (error) reply["error"] = *error;
    write_line(*client, reply.dump());
    return false;
  };
  switch (script.handshake) {
    case HandshakeScript::refuse: return refuse(script.refuse_code, script.refuse_error);
    case HandshakeScript::silent: return true;  // reads on, answers nothing
    case HandshakeScript::close_before_reply: return false;
    case HandshakeScript::non_json: write_line(*client, "this is not json"); return true;
    case HandshakeScript::oversize: write_line(*client, std::string(40000, 'x')); return true;
    case HandshakeScript::invalid_utf8:
      write_line(*client, "{\"ok\":true,\"node_id\":\"\xff\xfe\"}");
      return true;
    // wrong_node_id passes through the same check as a normal handshake; just the id in the
    // successful reply differs.
    case HandshakeScript::wrong_node_id:
    case HandshakeScript::check: break;
  }
  // The object test must come first, since value() throws on other types, and contains guards the
  // const operator[], which is undefined for a missing key.
  const bool valid = frame.is_object() && frame.value("cmd", "") == "auth" &&
                     frame.contains("version") && frame["version"] == 1 &&
                     frame.value("node_id", "") == options_.node_id &&
                     frame.value("token", "") == options_.ipc_token;
  if (!valid) return refuse("auth_failed", std::string("invalid handshake"));
  // 0 means no limit. With max_clients 2 and two clients active, the third is refused, and a bad
  // token is reported as such even when the node is full.
  if (script.max_clients != 0 && active >= script.max_clients) {
    return refuse("too_many_clients", std::string("too many clients"));
  }
  nlohmann::json reply = {
      {"ok", true},
      {"node_id",
       script.handshake == HandshakeScript::wrong_node_id ? "another-node" : options_.node_id},
      {"runtime", options_.runtime},
      {"capabilities",
       script.capabilities.value_or(nlohmann::json{
           {"interrupt", true}, {"stop", true}, {"steer", false}, {"localAttachments", true}})}};
  if (!id.empty()) reply["id"] = id;
  {
    std::lock_guard lock(mutex_);
    // Set before the reply goes out, so a peer that has read the reply is already reached by
    // send_raw.
    client->authenticated = true;
  }
  write_line(*client, reply.dump());
  return true;
}

void StandinNode::answer(const std::shared_ptr<Client>& client, const nlohmann::json& request) {
  const std::string cmd = request.value("cmd", "");
  std::function<std::vector<std::string>(const nlohmann::json&)> scripted;
  std::chrono::milliseconds delay{0};
  std::string refusal_code;
  {
    // The scripted function and the delay are copied out, so that neither runs under mutex_: a
    // delay holds up this client's later requests but not other clients, and the function may
    // itself emit events.
    std::lock_guard lock(mutex_);
    if (auto it = script_.replies.find(cmd); it != script_.replies.end()) scripted = it->second;
    if (auto it = script_.reply_delay.find(cmd); it != script_.reply_delay.end())
      delay = it->second;
    refusal_code = script_.interrupt_refusal_code;
  }
  if (delay.count() > 0) std::this_thread::sleep_for(delay);
  // A scripted command skips the built-in handling and its effects: a scripted "subscribe" does
  // not subscribe the client, and an empty list sends no reply.
  if (scripted) {
    for (const std::string& line : scripted(request)) write_line(*client, line);
    return;
  }
  nlohmann::json reply = {{"id", request.contains("id") ? request["id"] : nlohmann::json()}};
  if (cmd == "subscribe") {
    subscribe(client, request);
    return;
  }
  if (cmd == "status") {
    std::lock_guard lock(mutex_);
    reply["ok"] = true;
    reply["state"] = active_task_ ? "working" : "idle";
    reply["phase"] = phase_;
    if (active_task_) reply["active_task_id"] = *active_task_;
    reply["last_seq"] = last_seq_;
  } else if (cmd == "interrupt" || cmd == "stop") {
    std::unique_lock lock(mutex_);
    // The code "no_active_turn" lets a running task be interrupted; another code refuses even
    // then, with reason "refused". With no task the reason is "idle" and the scripted code is sent
    // as it is.
    if (active_task_ && refusal_code == "no_active_turn") {
      const std::string task = *active_task_;
      active_task_.reset();
      phase_ = "idle";
      reply["ok"] = true;
      reply["interrupted"] = true;
      // The task is cleared before the lock is released, so a second interrupt in between finds
      // none. Replying first puts this client's reply ahead of the turn_state event, which needs
      // the lock again.
      lock.unlock();
      write_line(*client, reply.dump());
      lock.lock();
      emit_locked("turn_state", {{"state", cmd == "stop" ? "stopped" : "interrupted"}}, task);
      return;
    }
    reply["ok"] = false;
    reply["interrupted"] = false;
    reply["code"] = refusal_code;
    reply["reason"] = active_task_ ? "refused" : "idle";
    reply["error"] = refusal_code == "no_active_turn" ? "没有正在进行的任务" : "节点拒绝了该指令";
  } else {
    reply["ok"] = false;
    reply["code"] = "unknown_cmd";
    reply["error"] = "unknown command";
  }
  write_line(*client, reply.dump());
}

void StandinNode::subscribe(const std::shared_ptr<Client>& client, const nlohmann::json& request) {
  std::uint64_t after = 0;
  if (request.contains("after_seq") && request["after_seq"].is_number_unsigned()) {
    after = request["after_seq"].get<std::uint64_t>();
  }
  // Under the node lock, so that no live event slips between the replay and
  // the subscription.
  std::lock_guard lock(mutex_);
  // The ring holds the newest events without gaps: last_seq_ 600 with 512 kept gives 89, and an
  // empty ring gives last_seq_ + 1.
  const std::uint64_t first_kept = last_seq_ - ring_.size() + 1;
  // Continuing that example, after_seq 595 replays from 596, while 10 starts at 89, the oldest
  // event kept.
  const std::uint64_t replay_from = std::max(after + 1, first_kept);
  const nlohmann::json reply = {{"id", request["id"]},
                                {"ok", true},
                                {"subscribed", true},
                                {"replay_from_seq", std::min(replay_from, last_seq_ + 1)},
                                {"latest_seq", last_seq_}};
  write_line(*client, reply.dump());
  // With after_seq 10 and first_kept 89, events 11 to 88 are gone: count is 89 - 10 - 1 = 78 and
  // seq is 88, so the replay follows on directly. This frame is not stored in the ring.
  if (after + 1 < first_kept && !ring_.empty()) {
    const nlohmann::json dropped = {
        {"type", "event"},    {"seq", first_kept - 1},
        {"ts", now_text()},   {"kind", "dropped"},
        {"task_id", nullptr}, {"data", {{"count", first_kept - after - 1}}}};
    write_line(*client, dropped.dump());
  }
  for (std::uint64_t seq = replay_from; seq <= last_seq_; ++seq)
    write_line(*client, ring_[seq - first_kept]);
  client->subscribed = true;
}

// The caller must hold mutex_. It covers numbering, sending and storing, so clients see events in
// sequence order.
std::uint64_t StandinNode::emit_locked(const std::string& kind, nlohmann::json data,
                                       const std::optional<std::string>& task_id) {
  const std::uint64_t seq = ++last_seq_;
  nlohmann::json frame = {{"type", "event"},
                          {"seq", seq},
                          {"ts", now_text()},
                          {"kind", kind},
                          {"data", std::move(data)}};
  frame["task_id"] = task_id ? nlohmann::json(*task_id) : nlohmann::json();
  std::string line = frame.dump();
  for (const auto& client : clients_) {
    if (client->subscribed && !client->ended) write_line(*client, line);
  }
  // The stored text is the one that was sent, so a replay repeats the original time. Adding one
  // entry per number is what lets subscribe index the ring by sequence.
  ring_.push_back(std::move(line));
  if (ring_.size() > kRingEvents) ring_.pop_front();
  return seq;
}

std::uint64_t StandinNode::emit_event(const std::string& kind, nlohmann::json data,
                                      const std::optional<std::string>& task_id) {
  std::lock_guard lock(mutex_);
  return emit_locked(kind, std::move(data), task_id);
}

// Sends the bytes as given, without newline, number or ring entry, to authenticated clients
// whether subscribed or not.
void StandinNode::send_raw(const std::string& bytes) {
  std::lock_guard lock(mutex_);
  for (const auto& client : clients_) {
    if (!client->authenticated || client->ended) continue;
    std::lock_guard write(client->write_mutex);
    send_all(client->fd, bytes.data(), bytes.size());
  }
}

// Plays a fixed turn of six events under one lock, so their numbers are consecutive and no other
// event falls between them. A status request waits for the lock and sees the phase "streaming",
// not the earlier ones.
void StandinNode::begin_turn(const std::string& task_id) {
  std::lock_guard lock(mutex_);
  active_task_ = task_id;
  phase_ = "thinking";
  emit_locked("phase", {{"phase", "thinking"}}, task_id);
  emit_locked("thinking", {{"text", "Looking at the question."}}, task_id);
  phase_ = "running_tool";
  emit_locked("tool_start",
              {{"tool", "shell"}, {"call_id", "call-1"}, {"args", {{"command", "ls"}}}}, task_id);
  emit_locked("stdout", {{"text", "README.md\nsrc\n"}}, task_id);
  emit_locked(
      "tool_end",
      {{"call_id", "call-1"}, {"ok", true}, {"output", "README.md\nsrc\n"}, {"duration_ms", 12}},
      task_id);
  phase_ = "streaming";
  emit_locked("text_delta", {{"text", "The folder holds a README and a src directory."}}, task_id);
}

void StandinNode::finish_turn(const std::vector<std::string>& attachment_files) {
  std::lock_guard lock(mutex_);
  const std::string task = active_task_.value_or("");
  nlohmann::json attachments = nlohmann::json::array();
  for (const std::string& name : attachment_files) {
    const std::string content = "stand-in reply attachment\n";
    // The file is written before the events go out, so it can be opened when the client hears of
    // it. Without a workdir the attachment is just announced.
    if (options_.workdir) {
      std::ofstream(*options_.workdir / name, std::ios::binary) << content;
    }
    attachments.push_back({{"type", "file"},
                           {"name", name},
                           {"mime", "text/plain"},
                           {"size", content.size()},
                           {"local_rel_path", name},
                           {"local_only", true},
                           {"local_node_id", options_.node_id}});
  }
  // An ordinary numbered event that goes into the ring, unlike the "dropped" frame that subscribe
  // makes.
  emit_locked("dropped", {{"count", 0}}, task);
  emit_locked("task_completed",
              {{"task_id", task},
               {"status", "completed"},
               {"ok", true},
               {"reply_attachments", attachments}},
              task);
  emit_locked("turn_state", {{"state", "idle"}}, task);
  // Cleared after the events but under the same lock, so a status request does not see a finished
  // turn as still working.
  active_task_.reset();
  phase_ = "idle";
}

void StandinNode::close_all_clients() {
  std::lock_guard lock(mutex_);
  // This just wakes the reading threads, which mark their clients ended a little later;
  // wait_client_count(0) waits for that. The listener keeps accepting.
  for (const auto& client : clients_) ::shutdown(client->fd, SHUT_RDWR);
}

std::uint64_t StandinNode::last_seq() const {
  std::lock_guard lock(mutex_);
  return last_seq_;
}

std::size_t StandinNode::accept_count() const {
  std::lock_guard lock(mutex_);
  // Ended clients stay in the list, so this counts the connections accepted so far, not the live
  // ones.
  return clients_.size();
}

std::size_t StandinNode::client_count() const {
  std::lock_guard lock(mutex_);
  std::size_t count = 0;
  for (const auto& client : clients_) count += client->ended ? 0 : 1;
  return count;
}

std::vector<std::vector<std::string>> StandinNode::received() const {
  std::lock_guard lock(mutex_);
  std::vector<std::vector<std::string>> out;
  // One entry per connection in order of acceptance, including handshake lines and ended clients.
  for (const auto& client : clients_) out.push_back(client->lines);
  return out;
}

bool StandinNode::wait_received(
    const std::function<bool(const std::vector<std::vector<std::string>>&)>& done,
    std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // The predicate is tested at once and again after each notification; on timeout its last result
  // is returned. It runs under mutex_, so done must not call methods that take that lock.
  return changed_.wait_for(lock, timeout, [&] {
    std::vector<std::vector<std::string>> lines;
    for (const auto& client : clients_) lines.push_back(client->lines);
    return done(lines);
  });
}

bool StandinNode::wait_client_count(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] {
    std::size_t live = 0;
    for (const auto& client : clients_) live += client->ended ? 0 : 1;
    // Waits for exactly this number, counting connections that have not authenticated; a count
    // that is passed between two checks is missed.
    return live == count;
  });
}

}  // namespace ravo::standins
