/*
 * Runs queued tasks on the thread that calls the run methods and sleeps on a condition variable
 * between batches. The queue's callback sets a flag under the mutex and wakes the sleeper, and so
 * does a recorded exit code. run() and run_until() both alternate run_until_idle() with a bounded
 * wait_for_work().
 */
#include "platform/headless/manual_main_loop.h"

#include <algorithm>

namespace ravo::platform::headless {

ManualMainLoop::ManualMainLoop()
    : main_thread_(std::this_thread::get_id()), fifo_([this] {
        std::lock_guard lock(mutex_);
        drain_requested_ = true;
        wake_.notify_all();
      }) {}

void ManualMainLoop::post(UniqueTask task) { fifo_.push(std::move(task)); }

bool ManualMainLoop::is_main_thread() const { return std::this_thread::get_id() == main_thread_; }

Result<void> ManualMainLoop::request_exit(int code) {
  if (exit_undeliverable_) return Error("event loop not running");
  std::lock_guard lock(mutex_);
  exit_code_ = code;
  wake_.notify_all();
  return ok();
}

std::optional<int> ManualMainLoop::exit_code() const {
  std::lock_guard lock(mutex_);
  return exit_code_;
}

void ManualMainLoop::wait_for_work(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  wake_.wait_until(lock, deadline, [this] { return drain_requested_ || exit_code_.has_value(); });
}

std::size_t ManualMainLoop::run_until_idle() {
  std::size_t ran = 0;
  while (!fifo_.empty()) {
    {
      std::lock_guard lock(mutex_);
      // Cleared before the drain, not after: a request raised while tasks run then stays set, so
      // the next wait_for_work() returns at once instead of sleeping over it.
      drain_requested_ = false;
    }
    ran += fifo_.drain();
  }
  return ran;
}

bool ManualMainLoop::run_until(const std::function<bool()>& done,
                               std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    run_until_idle();
    if (done()) return true;
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    // `done` may turn true without anything being posted: look again soon.
    wait_for_work(std::min(deadline, now + std::chrono::milliseconds(5)));
  }
}

int ManualMainLoop::run() {
  for (;;) {
    run_until_idle();
    // Looked at after the drain, so tasks already queued still run before the loop returns. The
    // code is not reset: a later run() drains once and returns it again.
    if (auto code = exit_code()) return *code;
    wait_for_work(std::chrono::steady_clock::now() + std::chrono::milliseconds(100));
  }
}

}  // namespace ravo::platform::headless
