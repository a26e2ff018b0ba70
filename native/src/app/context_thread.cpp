/*
 * Passes work to a second thread and its failure back through a ContextJob on the caller's stack,
 * which the caller reads once the thread has ended.
 */
#include "app/context_thread.h"

#include <stdio.h>

#include <exception>
#include <string>

#include "common/os_error.h"

namespace ravo {

namespace {

struct ContextJob {
  const std::function<void()>* build;
  std::exception_ptr failure;
};

void* run_job(void* raw) {
  auto* job = static_cast<ContextJob*>(raw);
  try {
    (*job->build)();
  } catch (...) {
    // An exception leaving a thread's start routine would end the process, so it is kept for the
    // caller to rethrow.
    job->failure = std::current_exception();
  }
  return nullptr;
}

void print_line(const std::string& text) {
  std::string line = text + "\n";
  (void)fwrite(line.data(), 1, line.size(), stderr);
  fflush(stderr);
}

}  // namespace

int build_on_context_thread(const std::function<void()>& build, ThreadCreateFn create) {
  ContextJob job{&build, nullptr};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextThreadStack);
  pthread_t thread;
  int rc = create(&thread, &attr, run_job, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    print_line("unable to create thread with 8MiB stack: " + os_error_text(rc));
    return 101;
  }
  pthread_setname_np(thread, "app-context");
  // The thread uses job, which lives in this frame, so the join must come before job.failure is
  // read or the function returns.
  pthread_join(thread, nullptr);
  if (job.failure) {
    std::string what = "unknown error";
    try {
      std::rethrow_exception(job.failure);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
    print_line("generated application context panicked during creation: " + what);
    return 101;
  }
  return 0;
}

}  // namespace ravo
