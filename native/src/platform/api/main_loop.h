// MainLoop: the thread that owns the desktop (windows, tray, dialogs).
//
// GTK and WebKit may only be touched from the main thread. Work that ends
// elsewhere (an async command's answer, an event) is posted here and runs on
// the main thread, in the order it was posted.
#pragma once

#include "common/result.h"
#include "common/unique_function.h"

namespace ravo::platform {

class MainLoop {
 public:
  virtual ~MainLoop() = default;

  // Queues `task` to run on the main thread after every task posted before
  // it. Any thread may call it, the main thread included (the task then runs
  // later, never inside the call).
  virtual void post(UniqueTask task) = 0;

  // Whether the calling thread is the main thread.
  virtual bool is_main_thread() const = 0;

  // Asks the loop to end; run() then returns `code`. Fails when the request
  // cannot be delivered (the loop is not running); callers that must quit
  // then end the process themselves.
  virtual Result<void> request_exit(int code) = 0;

  // Main thread only: runs the loop until request_exit(); returns its code.
  virtual int run() = 0;
};

}  // namespace ravo::platform
