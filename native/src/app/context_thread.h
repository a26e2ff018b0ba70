// The application context is built on a thread of its own with an 8 MiB
// stack while the main thread waits: it is large, and the main thread's
// default stack is not relied on.
#pragma once

#include <pthread.h>

#include <functional>

namespace ravo {

inline constexpr std::size_t kContextThreadStack = 8388608;

using ThreadCreateFn = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

// Runs `build` on the "app-context" thread and joins it. 0 on success; 101
// after printing one line to standard error when the thread cannot be made
// ("unable to create thread with 8MiB stack: {cause}") or `build` throws
// ("generated application context panicked during creation: {what}").
int build_on_context_thread(const std::function<void()>& build,
                            ThreadCreateFn create = pthread_create);

}  // namespace ravo
