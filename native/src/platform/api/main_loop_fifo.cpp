/*
 * Hands tasks from the posting threads to the draining one, with the deque and drain_pending_
 * under one mutex. A push schedules a drain only when none is pending; a drain ends by clearing
 * that flag on an empty queue or by scheduling its successor.
 */
#include "platform/api/main_loop_fifo.h"

#include <unistd.h>

#include <utility>

namespace ravo::platform {

MainLoopFifo::MainLoopFifo(std::function<void()> schedule_drain)
    : schedule_drain_(std::move(schedule_drain)) {}

void MainLoopFifo::push(UniqueTask task) {
  bool schedule = false;
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    if (!drain_pending_) {
      drain_pending_ = true;
      schedule = true;
    }
  }
  if (schedule) schedule_drain_();
}

std::size_t MainLoopFifo::drain() {
  std::size_t budget;
  {
    std::lock_guard lock(mutex_);
    // Fixes the batch: if two tasks are queued and one posts a third, this drain runs two.
    budget = tasks_.size();
  }
  std::size_t ran = 0;
  // One task at a time, so that a task that spins a nested loop still sees
  // the queue in order.
  while (ran < budget) {
    // Declared outside the lock's scope, so the task runs and is destroyed unlocked and may itself
    // call push.
    UniqueTask task;
    {
      std::lock_guard lock(mutex_);
      // A nested drain inside a task may have used up the queue before the budget.
      if (tasks_.empty()) break;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    ++ran;
    try {
      task();
    } catch (...) {
      std::lock_guard lock(mutex_);
      ++failed_;
      static const char kMessage[] = "[main-loop] a posted task ended with an exception\n";
      (void)!::write(2, kMessage, sizeof kMessage - 1);
    }
  }
  bool reschedule = false;
  {
    std::lock_guard lock(mutex_);
    if (tasks_.empty()) {
      drain_pending_ = false;
    } else {
      reschedule = true;  // drain_pending_ stays set: nobody else schedules
    }
  }
  if (reschedule) schedule_drain_();
  return ran;
}

bool MainLoopFifo::empty() const {
  std::lock_guard lock(mutex_);
  return tasks_.empty();
}

std::size_t MainLoopFifo::failed_tasks() const {
  std::lock_guard lock(mutex_);
  return failed_;
}

}  // namespace ravo::platform
