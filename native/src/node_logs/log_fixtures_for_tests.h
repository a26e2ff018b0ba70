// Test fixtures of the node-log tests: a located node with a logs directory
// to write into, and an event emitter that records what it is given.
// Header-only, like the other test helpers of this module.
#pragma once

#include "local_node/local_node_info.h"
#include "local_node/locate_local_node.h"
#include "node/node_tree.h"
#include "platform/api/event_emitter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ravo::node_logs::testing {

inline constexpr const char* kTestHub = "http://127.0.0.1:3000";

// A node "n1" under ~/.ravo/nodes with a logs directory (0700, files 0600).
class LogDir {
 public:
  explicit LogDir(bool with_logs = true) {
    node_dir_ = tree_.make_node_dir(standins::NodePlace::nodes, "n1");
    tree_.write_config(node_dir_, {{"node_id", "n1"}, {"hub", kTestHub}});
    if (with_logs) tree_.make_logs(node_dir_, standins::LogsKind::directory);
  }

  standins::NodeTree& tree() { return tree_; }
  const standins::NodeTree& tree() const { return tree_; }
  std::filesystem::path node_dir() const { return std::filesystem::canonical(node_dir_); }
  std::filesystem::path logs() const { return node_dir() / "logs"; }
  std::filesystem::path path(const std::string& name) const { return logs() / name; }

  // The node as the desktop locates it.
  local_node::LocalNodeInfo info() const {
    const local_node::NodeLookup lookup{local_node::HubSession{std::string(kTestHub), std::nullopt},
                                        tree_.home().native(), ::geteuid()};
    auto found = local_node::locate_local_node("n1", std::nullopt, lookup);
    return found ? *found : local_node::LocalNodeInfo{};
  }

  void write(const std::string& name, const std::string& text) {
    standins::write_private_file(path(name), text);
  }
  // One write() with O_APPEND, so the test decides when a notification fires.
  void append(const std::string& name, const std::string& text) {
    const int fd = ::open(path(name).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::close(fd);
  }
  void truncate(const std::string& name, off_t size) { (void)::truncate(path(name).c_str(), size); }
  // Seconds since the epoch, negative ones too.
  void set_mtime(const std::string& name, std::int64_t seconds) {
    timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
    ::utimensat(AT_FDCWD, path(name).c_str(), times, AT_SYMLINK_NOFOLLOW);
  }
  void remove_logs_dir() { std::filesystem::remove_all(logs()); }
  void recreate_logs_dir() { tree_.make_logs(node_dir_, standins::LogsKind::directory); }

 private:
  standins::NodeTree tree_;
  std::filesystem::path node_dir_;
};

struct CapturedEvent {
  std::string name;
  nlohmann::json payload;
  std::string raw;  // the payload text as emitted
};

// Records every event; wait_for() blocks until one matches or time runs out.
class CapturingEmitter final : public platform::EventEmitter {
 public:
  Result<void> emit(std::string name, std::string payload_json,
                    platform::EventTarget target) override {
    std::lock_guard lock(mutex_);
    all_targets_ = all_targets_ && target.is_all();
    auto parsed = nlohmann::json::parse(payload_json, nullptr, false);
    events_.push_back({std::move(name), std::move(parsed), std::move(payload_json)});
    changed_.notify_all();
    return {};
  }
  std::vector<CapturedEvent> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  bool all_targets() const {
    std::lock_guard lock(mutex_);
    return all_targets_;
  }
  // The first event (from `from` on) that `pred` accepts, or null json;
  // `raw` receives its text.
  nlohmann::json wait_for(const std::function<bool(const nlohmann::json&)>& pred,
                          std::chrono::milliseconds timeout = std::chrono::seconds(5),
                          std::size_t from = 0) {
    std::unique_lock lock(mutex_);
    nlohmann::json found;
    changed_.wait_for(lock, timeout, [&] {
      for (std::size_t i = from; i < events_.size(); ++i) {
        if (pred(events_[i].payload)) {
          found = events_[i].payload;
          return true;
        }
      }
      return false;
    });
    return found;
  }
  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return events_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<CapturedEvent> events_;
  bool all_targets_ = true;
};

// Waits for a flag with a timeout (a follower's end).
inline bool wait_until(const std::function<bool()>& done,
                       std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace ravo::node_logs::testing
