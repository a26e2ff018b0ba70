// The change watcher of a log watch, on inotify: one message after any change
// among a watched directory's entries, a channel that closes when the watcher
// is dropped, and an operation that adds one more directory.
//
//   auto made = make_inotify_dir_watcher(logs_dir, node_dir, logs_dir);
//   DirWatcher watcher = std::move(made->watcher);   // kept by the registry
//   WatchReceiver events = std::move(made->receiver); // kept by the follower
//   while (events.recv() == WatchMessage::event) { ...one pass... }
//
// Notifications are coalesced over a 20 ms settle window, so a burst of
// appends gives one message. A logs directory that is deleted and made
// again is watched again without the follower's help. Network and FUSE file
// systems may not report writes made on other machines.
#pragma once

#include "common/result.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

namespace ravo::node_logs {

inline constexpr std::chrono::milliseconds kWatchSettleWindow{20};

class WatchChannel;

enum class WatchMessage { event, closed, empty };

// The follower's end. Receiving never holds the watcher open.
class WatchReceiver {
 public:
  WatchReceiver() = default;
  explicit WatchReceiver(std::shared_ptr<WatchChannel> channel) : channel_(std::move(channel)) {}
  // Blocks until a change (after the settle window) or the watcher's drop.
  WatchMessage recv();
  // A message already waiting, without blocking and without settling.
  WatchMessage try_recv();

 private:
  std::shared_ptr<WatchChannel> channel_;
};

// The registry's end. Dropping it closes the channel at once; the
// descriptors close with the last of the two ends.
class DirWatcher {
 public:
  DirWatcher() = default;
  explicit DirWatcher(std::shared_ptr<WatchChannel> channel) : channel_(std::move(channel)) {}
  DirWatcher(DirWatcher&&) noexcept = default;
  DirWatcher& operator=(DirWatcher&& other) noexcept;
  DirWatcher(const DirWatcher&) = delete;
  DirWatcher& operator=(const DirWatcher&) = delete;
  ~DirWatcher();

  // Watches one more directory (not following a final link); on success one
  // extra message follows, so that changes made before the call are seen.
  // Error: "inotify_add_watch: {reason}".
  Result<void> add_dir(const std::filesystem::path& dir);

 private:
  void close();
  std::shared_ptr<WatchChannel> channel_;
};

struct MadeDirWatcher {
  DirWatcher watcher;
  WatchReceiver receiver;
};

// Builds a watcher on `watched_dir`. `node_dir` and `logs_dir` let it follow
// a logs directory that is removed and created again. The error text names
// the failing call and the reason, e.g. "inotify_add_watch: No such file or
// directory".
using DirWatcherFactory = std::function<Result<MadeDirWatcher>(
    const std::filesystem::path& watched_dir, const std::filesystem::path& node_dir,
    const std::filesystem::path& logs_dir)>;

Result<MadeDirWatcher> make_inotify_dir_watcher(const std::filesystem::path& watched_dir,
                                                const std::filesystem::path& node_dir,
                                                const std::filesystem::path& logs_dir);

// "{call}: {strerror}", with the sysctl to raise for ENOSPC and EMFILE.
std::string watcher_error_text(const char* call, int err);

}  // namespace ravo::node_logs
