// The process-wide registry of log watches: at most eight, keyed by the
// interface's watch id. Stopping a watch sets its stop flag and drops its
// change watcher, which closes the follower's channel.
#pragma once

#include "common/poisonable_mutex.h"
#include "common/result.h"
#include "node_logs/dir_watcher.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace ravo::node_logs {

inline constexpr std::size_t kMaxLogWatches = 8;
inline constexpr const char* kWatchRegistryPoisonedText = "watch registry poisoned";

using StopFlag = std::shared_ptr<std::atomic<bool>>;

class LogWatchRegistry {
 public:
  // The program's one registry, created on first use and never destroyed:
  // detached followers may still look themselves up during exit.
  static LogWatchRegistry& shared();

  LogWatchRegistry() = default;
  LogWatchRegistry(const LogWatchRegistry&) = delete;
  LogWatchRegistry& operator=(const LogWatchRegistry&) = delete;

  // Registers a watch, first stopping the oldest ones while eight or more
  // are registered, and stopping one of the same id that this insert
  // displaces. "watch registry poisoned" drops the watcher.
  Result<void> insert(const std::string& watch_id, DirWatcher watcher, StopFlag stop);

  // Stops and removes the watch of that id, if any. A poisoned registry is
  // left alone.
  void remove(const std::string& watch_id);

  // Adds `dir` to the watcher of the watch registered under `watch_id`, when
  // that is still the watch holding `stop`. Failures are ignored.
  void attach_dir(const std::string& watch_id, const StopFlag& stop,
                  const std::filesystem::path& dir);

  std::size_t size();
  bool contains(const std::string& watch_id);

  // Tests poison the registry by throwing while they hold this lock.
  PoisonableMutex& mutex_for_testing() { return mutex_; }

 private:
  struct Entry {
    DirWatcher watcher;
    StopFlag stop;
    std::uint64_t serial = 0;
  };
  static void stop_entry(Entry& entry);

  PoisonableMutex mutex_;
  std::map<std::string, Entry> entries_;
  std::uint64_t next_serial_ = 0;
};

}  // namespace ravo::node_logs
