// The GTK main loop as the program's MainLoop: posted tasks queue in one
// MainLoopFifo, drained from an idle source at default priority, so answers
// and events from every thread keep their order.
#pragma once

#include <atomic>
#include <thread>

#include "platform/api/main_loop.h"
#include "platform/api/main_loop_fifo.h"

namespace ravo::platform::gtk {

class GtkMainLoop final : public MainLoop {
 public:
  // Make it on the thread that runs GTK.
  GtkMainLoop();
  GtkMainLoop(const GtkMainLoop&) = delete;
  GtkMainLoop& operator=(const GtkMainLoop&) = delete;

  void post(UniqueTask task) override;
  bool is_main_thread() const override;
  Result<void> request_exit(int code) override;
  // gtk_main() until request_exit().
  int run() override;

  // Main thread: runs GLib iterations until `done()` or the timeout (tests).
  bool run_until(const std::function<bool()>& done, int timeout_ms);

 private:
  std::thread::id main_thread_;
  MainLoopFifo fifo_;
  std::atomic<bool> running_{false};
  std::atomic<int> exit_code_{0};
};

}  // namespace ravo::platform::gtk
