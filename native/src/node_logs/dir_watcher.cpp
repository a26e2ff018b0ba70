/*
 * Turns inotify events on a node's directories into plain "something changed" messages for a
 * receiver. Watcher and receiver share one channel holding an inotify descriptor for file changes
 * and an eventfd for wake-ups. Closing or adding a directory sets an atomic flag and then writes
 * to the eventfd, so a blocked receiver wakes and finds the flag. The receiver's thread reads the
 * inotify queue and re-adds watches when the logs directory goes away or comes back.
 */
#include "node_logs/dir_watcher.h"

#include "storage/path_has_no_symlinks.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

namespace ravo::node_logs {

namespace fs = std::filesystem;

namespace {

// The two SELF events tell handle() that a watched directory itself went away. The last three
// flags refuse a path that is not a directory, refuse a symlink, and silence files already
// unlinked.
constexpr std::uint32_t kWatchMask = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO |
                                     IN_MOVED_FROM | IN_DELETE | IN_ATTRIB | IN_DELETE_SELF |
                                     IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

std::int64_t remaining_ms(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  // Never negative, because poll would take a negative timeout as "wait forever".
  return left.count() > 0 ? left.count() : 0;
}

}  // namespace

std::string watcher_error_text(const char* call, int err) {
  char buffer[256];
  // The GNU form may return a static string and leave the buffer untouched, so the returned
  // pointer is the one to use.
  const char* reason = ::strerror_r(err, buffer, sizeof buffer);  // GNU form
  std::string text = std::string(call) + ": " + reason;
  if (err == ENOSPC) text += " (fs.inotify.max_user_watches)";
  if (err == EMFILE) text += " (fs.inotify.max_user_instances)";
  return text;
}

// Shared by the watcher and the receiver; the descriptors close with the
// last owner, so no descriptor is closed under the other thread's poll.
class WatchChannel {
 public:
  // Takes over both descriptors; the destructor closes them.
  WatchChannel(int inotify_fd, int event_fd, fs::path node_dir, fs::path logs_dir)
      : inotify_fd_(inotify_fd), event_fd_(event_fd), node_dir_(std::move(node_dir)),
        logs_dir_(std::move(logs_dir)) {}
  ~WatchChannel() {
    ::close(inotify_fd_);
    ::close(event_fd_);
  }
  WatchChannel(const WatchChannel&) = delete;
  WatchChannel& operator=(const WatchChannel&) = delete;

  void close() {
    // The flag goes first: a receiver woken by the eventfd must already see it. The descriptors
    // stay open here.
    closed_.store(true);
    wake();
  }

  Result<void> add_dir(const fs::path& dir, bool extra_pass = true) {
    const int wd = ::inotify_add_watch(inotify_fd_, dir.c_str(), kWatchMask);
    if (wd < 0) return Error(watcher_error_text("inotify_add_watch", errno));
    {
      std::lock_guard lock(wds_mutex_);
      // inotify returns the same number for a directory it already watches, so adding one twice
      // just rewrites its entry.
      wds_[wd] = dir;
    }
    if (extra_pass) {
      // Files may have changed before the watch existed, and inotify won't report those; the poke
      // makes the receiver send one event anyway.
      poke_.store(true);
      wake();
    }
    return ok();
  }

  WatchMessage receive(bool blocking) {
    for (;;) {
      pollfd fds[2] = {{event_fd_, POLLIN, 0}, {inotify_fd_, POLLIN, 0}};
      const int n = ::poll(fds, 2, blocking ? -1 : 0);
      if (n < 0 && errno != EINTR) return WatchMessage::closed;
      if (closed_.load()) return WatchMessage::closed;
      // When blocking, this is a poll interrupted by a signal, which is simply tried again.
      if (n <= 0) {
        if (!blocking) return WatchMessage::empty;
        continue;
      }
      if ((fds[0].revents & POLLIN) != 0) {
        // Without this the eventfd would stay readable and a blocking poll would return at once,
        // over and over.
        drain_eventfd();
        if (closed_.load()) return WatchMessage::closed;
        // Clears the poke as it reads it, so several added directories can share one event.
        // Pending inotify events stay queued for the next call.
        if (poke_.exchange(false)) return WatchMessage::event;
      }
      if ((fds[1].revents & POLLIN) != 0) {
        // A blocking call lets a burst of writes gather into one message; a non-blocking one must
        // not wait, so it skips this.
        if (blocking && !settle()) return WatchMessage::closed;
        drain_inotify();
        poke_.store(false);
        return WatchMessage::event;
      }
      if (!blocking) return WatchMessage::empty;
    }
  }

 private:
  void wake() {
    const std::uint64_t one = 1;
    // The result can be ignored: a write that would overflow the counter fails, but the eventfd is
    // then readable already.
    [[maybe_unused]] const ssize_t n = ::write(event_fd_, &one, sizeof one);
  }
  void drain_eventfd() {
    std::uint64_t value = 0;
    [[maybe_unused]] const ssize_t n = ::read(event_fd_, &value, sizeof value);
  }

  // Waits out the settle window, watching only for a close; false when the
  // watcher was dropped meanwhile.
  bool settle() {
    // Fixed once, so a file written without pause can't push the message back any further.
    const auto deadline = std::chrono::steady_clock::now() + kWatchSettleWindow;
    for (;;) {
      const std::int64_t left = remaining_ms(deadline);
      if (left == 0) return !closed_.load();
      pollfd fd{event_fd_, POLLIN, 0};
      const int n = ::poll(&fd, 1, static_cast<int>(left));
      if (closed_.load()) return false;
      if (n > 0) drain_eventfd();  // a poke: this message covers it
    }
  }

  void drain_inotify() {
    // Aligned because the bytes are read in place as inotify_event.
    alignas(inotify_event) char buffer[16384];
    for (;;) {
      const ssize_t n = ::read(inotify_fd_, buffer, sizeof buffer);
      if (n <= 0) return;  // EAGAIN: drained
      for (ssize_t pos = 0; pos < n;) {
        const auto* ev = reinterpret_cast<const inotify_event*>(buffer + pos);
        handle(*ev);
        // Records vary in length: with a 16-byte header and a name field padded to 16, the next
        // one starts 32 bytes on.
        pos += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
      }
    }
  }

  // inotify forgets a directory once it is removed, and a new directory of
  // the same name is silent: fall back to the node directory and pick the
  // logs directory up again when it reappears.
  void handle(const inotify_event& ev) {
    fs::path dir;
    {
      std::lock_guard lock(wds_mutex_);
      const auto it = wds_.find(ev.wd);
      // Also drops a queue overflow, which carries the descriptor -1; receive() still reports an
      // event for it.
      if (it == wds_.end()) return;
      dir = it->second;
      // The kernel has already removed this watch, so its number must no longer lead to a path.
      if ((ev.mask & IN_IGNORED) != 0) wds_.erase(it);
    }
    if (dir == logs_dir_ && (ev.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) != 0) {
      // The node directory is watched before the check for logs. In the other order, a logs
      // directory created in between would go unnoticed.
      watch_quietly(node_dir_);
      if (storage::is_real_directory(logs_dir_)) watch_quietly(logs_dir_);
      return;
    }
    if (dir == node_dir_ && (ev.mask & IN_ISDIR) != 0 &&
        (ev.mask & (IN_CREATE | IN_MOVED_TO)) != 0 && ev.len > 0 &&
        std::strcmp(ev.name, logs_dir_.filename().c_str()) == 0) {
      watch_quietly(logs_dir_);
    }
  }

  // Sets no poke, since receive() returns an event after the drain anyway. A failure is dropped,
  // as the directory may be gone again. Takes wds_mutex_, so handle() must have released it first.
  void watch_quietly(const fs::path& dir) {
    const int wd = ::inotify_add_watch(inotify_fd_, dir.c_str(), kWatchMask);
    if (wd < 0) return;
    std::lock_guard lock(wds_mutex_);
    wds_[wd] = dir;
  }

  const int inotify_fd_;
  const int event_fd_;
  const fs::path node_dir_;
  const fs::path logs_dir_;
  std::atomic<bool> closed_{false};
  std::atomic<bool> poke_{false};
  std::mutex wds_mutex_;  // leaf lock: nothing is called while it is held
  std::map<int, fs::path> wds_;
};

WatchMessage WatchReceiver::recv() {
  return channel_ ? channel_->receive(true) : WatchMessage::closed;
}

WatchMessage WatchReceiver::try_recv() {
  return channel_ ? channel_->receive(false) : WatchMessage::closed;
}

DirWatcher& DirWatcher::operator=(DirWatcher&& other) noexcept {
  if (this != &other) {
    // Tells the old channel's receiver that it is closed before the channel is replaced; the self
    // check keeps a self-move from closing the watcher.
    close();
    channel_ = std::move(other.channel_);
  }
  return *this;
}

DirWatcher::~DirWatcher() { close(); }

void DirWatcher::close() {
  if (channel_) channel_->close();
  // Gives up just this side's share; a receiver still in poll keeps the descriptors open.
  channel_.reset();
}

Result<void> DirWatcher::add_dir(const fs::path& dir) {
  if (!channel_) return Error("inotify_add_watch: watcher closed");
  return channel_->add_dir(dir);
}

Result<MadeDirWatcher> make_inotify_dir_watcher(const fs::path& watched_dir,
                                                const fs::path& node_dir,
                                                const fs::path& logs_dir) {
  // Must be non-blocking: drain_inotify() reads until nothing is left, and would otherwise hang on
  // the last read.
  const int inotify_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify_fd < 0) return Error(watcher_error_text("inotify_init1", errno));
  const int event_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (event_fd < 0) {
    // Saved because close() may overwrite errno.
    const int err = errno;
    ::close(inotify_fd);
    return Error(watcher_error_text("eventfd", err));
  }
  // From here the channel owns both descriptors, so an early return from TRY closes them.
  auto channel = std::make_shared<WatchChannel>(inotify_fd, event_fd, node_dir, logs_dir);
  // The first directory needs no extra pass: the start has just recorded
  // where the files end.
  TRY(channel->add_dir(watched_dir, false));
  return MadeDirWatcher{DirWatcher(channel), WatchReceiver(channel)};
}

}  // namespace ravo::node_logs
