// The follower of one log watch: a thread that sleeps until the change
// watcher reports something, then reads what was appended to the node's two
// newest log files, parses, redacts and filters it, and sends the lines that
// pass as one "local-node-logs-event".
#pragma once

#include "common/poisonable_mutex.h"
#include "node_logs/dir_watcher.h"
#include "node_logs/log_filter.h"
#include "node_logs/log_watch_registry.h"
#include "node_logs/node_log_line.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ravo::platform {
class EventEmitter;
}

namespace ravo::node_logs {

// At most this much is read from one file in one pass.
inline constexpr std::size_t kFollowReadBytes = 2097152;

struct LogFileCursor {
  std::uint64_t offset = 0;  // consumed bytes: 0 or just after a "\n"
  LogLineCarry carry;
  // Inside a line longer than one pass's read: its first 2 MiB went out as
  // one line, and the rest of it is skipped up to its newline.
  bool skip_to_newline = false;
};

struct LogWatchState {
  std::filesystem::path root;
  std::filesystem::path logs_dir;
  std::vector<std::string> secret_values;
  LogFilter filter;
  std::map<std::string, LogFileCursor> cursors;
  bool logs_dir_watched = false;
  // Only the follower takes it after the start, for a whole pass.
  PoisonableMutex mutex;
};

struct FollowPassResult {
  std::vector<std::string> files;  // the listing of this pass
  std::vector<NodeLogLine> lines;  // kept, redacted, file after file
  bool attach_logs_dir = false;    // the logs directory now exists: watch it
};

// One pass over the state (the caller holds its lock). `buffer` holds
// kFollowReadBytes bytes and is reused from pass to pass.
FollowPassResult run_follow_pass(LogWatchState& state, char* buffer);

struct FollowerStart {
  std::string watch_id;
  std::shared_ptr<LogWatchState> state;
  WatchReceiver events;
  StopFlag stop;
  // Set when the follower has left its loop (tests wait on it).
  std::shared_ptr<std::atomic<bool>> ended;
  LogWatchRegistry* registry = nullptr;
  platform::EventEmitter* emitter = nullptr;
  std::function<std::int64_t()> now_ms;
  // Tests only: runs inside each pass while the state lock is held.
  std::function<void()> inside_pass_for_testing;
};

// The thread body; it returns when the channel closes, the stop flag is set
// or the state lock is found poisoned.
void node_log_follow_thread(FollowerStart start);

}  // namespace ravo::node_logs
