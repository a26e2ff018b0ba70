// ManualMainLoop: a main loop that a test drives by hand.
//
// The thread that makes it is the main thread. Posted tasks queue in a
// MainLoopFifo (the same queue the desktop backend uses) and run only inside
// run_until_idle(), run_until() or run().
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/api/main_loop.h"
#include "platform/api/main_loop_fifo.h"

namespace ravo::platform::headless {

class ManualMainLoop final : public MainLoop {
 public:
  ManualMainLoop();

  void post(UniqueTask task) override;
  bool is_main_thread() const override;
  // Records the code; run() returns it. Fails with "event loop not running"
  // only after make_exit_undeliverable().
  Result<void> request_exit(int code) override;
  // Runs posted tasks as they come until request_exit(); returns the code.
  int run() override;

  // Runs tasks until the queue is empty (tasks posted by tasks included);
  // returns how many ran.
  std::size_t run_until_idle();
  // Runs tasks, waiting for new ones, until `done()` holds (checked after each
  // batch) or `timeout` passes; returns whether `done()` held.
  bool run_until(const std::function<bool()>& done,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10));

  std::optional<int> exit_code() const;
  void make_exit_undeliverable() { exit_undeliverable_ = true; }
  std::size_t failed_tasks() const { return fifo_.failed_tasks(); }

 private:
  void wait_for_work(std::chrono::steady_clock::time_point deadline);

  std::thread::id main_thread_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool drain_requested_ = false;
  std::optional<int> exit_code_;
  bool exit_undeliverable_ = false;
  MainLoopFifo fifo_;
};

}  // namespace ravo::platform::headless
