// Starting a log watch for a located node: the cursors at the current ends
// of the two newest files, a change watcher on the logs directory (or on the
// node directory while there is none), the registry entry and the follower
// thread.
#pragma once

#include "common/result.h"
#include "local_node/local_node_info.h"
#include "node_logs/dir_watcher.h"
#include "node_logs/log_filter.h"
#include "node_logs/log_watch_registry.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ravo::platform {
class EventEmitter;
}

namespace ravo::node_logs {

inline constexpr std::size_t kMaxWatchIdBytes = 160;
inline constexpr const char* kInvalidWatchIdText = "invalid watch_id";

struct WatchServices {
  LogWatchRegistry* registry = nullptr;
  platform::EventEmitter* emitter = nullptr;
  DirWatcherFactory watchers;  // make_inotify_dir_watcher in the program
  std::function<std::int64_t()> now_ms;
  // Tests: a thread that cannot be started, the follower's end, and a hook
  // inside each pass.
  bool fail_thread_start_for_testing = false;
  std::function<void(const std::string& watch_id, std::shared_ptr<std::atomic<bool>> ended)>
      on_follower;
  std::function<void()> inside_pass_for_testing;
};

struct WatchStarted {
  std::string watch_id;
  std::vector<std::string> files;
};

// Refuses an empty watch_id or one over 160 bytes with "invalid watch_id",
// first sent as the error event of the watch. Callers check it before they
// ask the Hub about the node.
Result<void> check_watch_id(const WatchServices& services, const std::string& watch_id);

// The errors "invalid watch_id", "failed to watch log directory: {}" and
// "watch registry poisoned" are first sent as the error event of the watch.
Result<WatchStarted> start_log_watch(const WatchServices& services, const std::string& watch_id,
                                     const local_node::LocalNodeInfo& node, LogFilter filter);

}  // namespace ravo::node_logs
