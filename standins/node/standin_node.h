// A stand-in local agent node: its directory, config and discovery record
// under a NodeTree home, and a server on its socket that speaks the node's
// side of the local IPC protocol (handshake, subscribe with replay, status,
// interrupt, stop, events), with knobs for every way a node can misbehave.
//
//   standins::NodeTree tree;
//   standins::StandinNode node(tree, {.node_id = "n1", .hub_url = hub.url()});
//   node.begin_turn("t1");          // events to subscribed clients
//   node.script([](auto& s) { s.handshake = HandshakeScript::silent; });
//
// It has its own line reader and writer (it shares no code with the
// desktop's bridge), so a codec fault cannot hide on both ends.
#pragma once

#include "node/node_tree.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ravo::standins {

struct StandinNodeOptions {
  std::string node_id = "n1";
  std::string hub_url = "http://127.0.0.1:3000";
  std::optional<std::string> network_id;
  std::string runtime = "standin-runtime";
  std::string node_token = "node-token-standin";  // in config.json: a known secret
  std::optional<std::filesystem::path> workdir;
  std::string ipc_token;  // empty: 40 random hex characters
};

enum class HandshakeScript {
  check,               // version 1, node id and token checked
  refuse,              // {"ok":false,"code":refuse_code[,"error":refuse_error]}, then close
  silent,              // never answers
  close_before_reply,  // closes at once
  non_json,            // answers a line that is not JSON
  wrong_node_id,       // ok, but for another node id
  oversize,            // a 40000-byte line
  invalid_utf8,        // a line of invalid UTF-8
};

struct StandinScript {
  HandshakeScript handshake = HandshakeScript::check;
  std::string refuse_code = "auth_failed";
  std::optional<std::string> refuse_error;
  std::optional<nlohmann::json> capabilities;                    // replaces the default object
  std::size_t max_clients = 0;                                   // 0: no limit
  std::map<std::string, std::chrono::milliseconds> reply_delay;  // per cmd
  // Per cmd: the raw lines sent in place of the normal reply (each gets a
  // "\n"); the request is given, so a script can echo or change its id.
  std::map<std::string, std::function<std::vector<std::string>(const nlohmann::json& request)>>
      replies;
  bool crlf = false;                                      // "\r\n" line ends
  bool split_writes = false;                              // every line in three sends
  std::string interrupt_refusal_code = "no_active_turn";  // "rate_limited", "not_supported"
};

class StandinNode {
 public:
  StandinNode(NodeTree& tree, StandinNodeOptions options);
  ~StandinNode();
  StandinNode(const StandinNode&) = delete;
  StandinNode& operator=(const StandinNode&) = delete;

  // False (with the reason) when the node could not be laid out or listen.
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

  const std::string& node_id() const { return options_.node_id; }
  const std::string& ipc_token() const { return options_.ipc_token; }
  const std::string& node_token() const { return options_.node_token; }
  const std::filesystem::path& node_dir() const { return node_dir_; }
  std::filesystem::path record_path() const { return NodeTree::record_path(node_dir_); }
  std::filesystem::path socket_path() const { return tree_.socket_path(); }

  void script(const std::function<void(StandinScript&)>& change);

  // Appends an event (next seq, kept in a 512-event ring) and sends it to
  // every subscribed client. Returns its seq.
  std::uint64_t emit_event(const std::string& kind, nlohmann::json data,
                           const std::optional<std::string>& task_id = std::nullopt);
  // Sends bytes as they are to every client past its handshake.
  void send_raw(const std::string& bytes);
  // A turn: phase, thinking, tool_start, stdout, tool_end, text_delta; the
  // node is then "working" on `task_id` until finish_turn or an interrupt.
  void begin_turn(const std::string& task_id);
  // dropped, task_completed (one attachment per name in `attachment_files`,
  // written into the workdir when there is one) and turn_state "idle".
  void finish_turn(const std::vector<std::string>& attachment_files = {"reply.txt"});

  // Shuts every client connection down.
  void close_all_clients();

  std::uint64_t last_seq() const;
  std::size_t accept_count() const;
  std::size_t client_count() const;
  // Every line received, per accepted client in accept order.
  std::vector<std::vector<std::string>> received() const;
  // Waits until `done` holds over the received lines (true) or the time is up.
  bool wait_received(const std::function<bool(const std::vector<std::vector<std::string>>&)>& done,
                     std::chrono::milliseconds timeout = std::chrono::milliseconds(3000)) const;
  bool wait_client_count(std::size_t count,
                         std::chrono::milliseconds timeout = std::chrono::milliseconds(3000)) const;

 private:
  struct Client;

  void accept_loop();
  void serve(const std::shared_ptr<Client>& client);
  bool handshake(const std::shared_ptr<Client>& client, const nlohmann::json& frame);
  void answer(const std::shared_ptr<Client>& client, const nlohmann::json& request);
  void subscribe(const std::shared_ptr<Client>& client, const nlohmann::json& request);
  void write_line(Client& client, const std::string& line);
  std::uint64_t emit_locked(const std::string& kind, nlohmann::json data,
                            const std::optional<std::string>& task_id);

  NodeTree& tree_;
  StandinNodeOptions options_;
  std::filesystem::path node_dir_;
  std::string error_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  StandinScript script_;
  std::vector<std::shared_ptr<Client>> clients_;  // accept order; ended ones stay for the log
  std::deque<std::string> ring_;                  // event lines, oldest first
  std::uint64_t last_seq_ = 0;
  std::optional<std::string> active_task_;
  std::string phase_ = "idle";
  bool stopping_ = false;
  std::atomic<bool> crlf_{false};
  std::atomic<bool> split_writes_{false};

  int wake_pipe_[2] = {-1, -1};
  std::thread acceptor_;
  std::vector<std::thread> client_threads_;  // under mutex_
};

}  // namespace ravo::standins
