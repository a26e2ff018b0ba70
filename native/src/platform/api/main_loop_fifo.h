// MainLoopFifo: the queue behind MainLoop::post.
//
// Posting keeps strict FIFO order across threads: one mutex-guarded deque,
// drained on the main thread. A push that finds no drain pending asks the
// backend, through `schedule_drain`, to run drain() once on the main thread
// (the GTK backend uses g_idle_add_full at default priority, which is
// thread-safe; it does not use g_main_context_invoke, which would run at once
// on the owning thread, ahead of queued work). The hook is called without the
// FIFO's lock held and must not run drain() inside the call.
//
// A task that throws is caught and counted; the drain goes on with the next,
// since an exception must never unwind through the desktop's C main loop.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

#include "common/unique_function.h"

namespace ravo::platform {

class MainLoopFifo {
 public:
  explicit MainLoopFifo(std::function<void()> schedule_drain);
  MainLoopFifo(const MainLoopFifo&) = delete;
  MainLoopFifo& operator=(const MainLoopFifo&) = delete;

  // Any thread.
  void push(UniqueTask task);

  // Main thread: runs the tasks that were queued when it started, in order,
  // and returns how many ran. Tasks posted meanwhile run in the next drain,
  // which is scheduled before this one returns.
  std::size_t drain();

  bool empty() const;
  // How many tasks ended with an exception.
  std::size_t failed_tasks() const;

 private:
  std::function<void()> schedule_drain_;
  mutable std::mutex mutex_;
  std::deque<UniqueTask> tasks_;
  bool drain_pending_ = false;
  std::size_t failed_ = 0;
};

}  // namespace ravo::platform
