// One libcurl multi handle driven by its own thread. Transfers are submitted
// from any thread; each completes exactly once on the loop thread, also when
// it is cancelled or the loop shuts down.
//
// The loop waits in epoll over curl's sockets (curl's socket interface), not
// in curl_multi_poll: a submitter that finds the multi handle free starts its
// transfer itself, so a request on a pooled connection is written before the
// loop thread even wakes. Waking a sleeping thread costs more than a whole
// loopback request's work in curl; the loop thread then wakes only for the
// reply. Every curl call on the multi handle, and so every transfer callback,
// runs under the loop's lock, on the loop thread or on a submitting thread.
//
// Right after it started or finished a transfer, the loop thread polls epoll
// for a short while before it blocks (on machines with cores to spare): a
// reply from a near peer (the local Hub) or the next request of a burst then
// reaches a thread that is awake, and a transfer submitted meanwhile is
// handed to it rather than started by the submitter, so curl's state stays
// in one core's cache.
#pragma once

#include "common/result.h"
#include "common/unique_fd.h"

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

struct epoll_event;

namespace ravo::hub_http {

// A transfer owns its easy handle and everything its callbacks write into.
class CurlTransfer {
 public:
  virtual ~CurlTransfer() = default;
  virtual CURL* easy() const = 0;
  // Called once on the loop thread, outside the loop's lock. `cancelled` is
  // set when the transfer was removed (cancel or shutdown) before curl
  // finished it; `rc` is then CURLE_ABORTED_BY_CALLBACK. Completions must be
  // short and never block.
  virtual void complete(CURLcode rc, bool cancelled) = 0;
  // Called with the loop's lock held each time curl has finished the
  // transfer's current request (never for a cancelled one), before
  // `finished`. A transfer that follows a redirect itself answers true once
  // its handle is set up for the next request: the handle then starts again
  // under the same ticket, on the multi handle's pooled connections, and
  // nothing else is called. It may replace `rc` by the outcome of the whole
  // transfer. It may call nothing of the loop.
  virtual bool next_request(CURLcode& /*rc*/) { return false; }
  // Called once, with the loop's lock held, as soon as curl has finished the
  // transfer and before it leaves the multi handle (never for a cancelled
  // one); `complete` follows. A transfer whose answer needs nothing else may
  // give it here: its caller then does not wait for the removal. It may call
  // submit, cancel and post (they queue) but nothing else of the loop.
  virtual void finished(CURLcode /*rc*/) {}
};

class CurlLoop {
 public:
  using MultiSetup = std::function<void(CURLM*)>;

  // Starts the loop thread. Fails when libcurl cannot create a multi handle,
  // the kernel gives no epoll or eventfd descriptor, or the thread cannot
  // start.
  static Result<std::unique_ptr<CurlLoop>> start(std::string thread_name, MultiSetup setup = {});

  ~CurlLoop();
  CurlLoop(const CurlLoop&) = delete;
  CurlLoop& operator=(const CurlLoop&) = delete;

  // Starts the transfer (on the calling thread when the multi handle is free,
  // else through the loop thread) and returns its ticket for `cancel`. After
  // shutdown it completes at once as cancelled (on the calling thread).
  uint64_t submit(std::unique_ptr<CurlTransfer> transfer);

  // Removes the transfer of `ticket` if it still runs. Tickets are never
  // reused, unlike easy handles.
  void cancel(uint64_t ticket);

  // Runs `fn` on the loop thread under the loop's lock, for curl calls on a
  // running transfer (curl_easy_pause). After shutdown it is dropped.
  void post(std::function<void()> fn);

  // Completes every transfer as cancelled and joins the thread. Idempotent.
  void shutdown();

  bool is_loop_thread() const { return std::this_thread::get_id() == thread_.get_id(); }

 private:
  using Clock = std::chrono::steady_clock;
  struct Entry {
    uint64_t ticket;
    std::unique_ptr<CurlTransfer> transfer;
  };
  struct Finished {
    Entry entry;
    CURLcode rc;
    bool cancelled;
  };

  CurlLoop(CURLM* multi, UniqueFd epoll_fd, UniqueFd wake_fd);
  void run();
  void wake();
  // With queue_mutex_ held, after queueing: whether the loop must be woken.
  bool handed_over();
  // Keeps the loop thread polling for a while.
  void note_activity();
  // Polls epoll until an event, a hand-over or the end of the polling time
  // (then kPollEnded), but never past `until`.
  static constexpr int kPollEnded = -2;
  int poll_events(epoll_event* events, int capacity, Clock::time_point until);

  // Everything below the line runs with multi_mutex_ held.
  using Running = std::unordered_map<CURL*, Entry>;
  void add_transfer(Entry entry);
  void run_due_timers(bool forced);
  void collect_done();
  void remove_transfer(Running::iterator it, CURLcode rc, bool cancelled);
  void restart_transfer(Running::iterator it);
  int wait_ms() const;
  static int on_socket(CURL* easy, curl_socket_t fd, int what, void* self, void* socket_data);
  static int on_timer(CURLM* multi, long timeout_ms, void* self);

  CURLM* multi_;
  UniqueFd epoll_fd_;
  UniqueFd wake_fd_;
  std::thread thread_;
  std::once_flag shutdown_once_;

  // What other threads hand to the loop thread.
  std::mutex queue_mutex_;
  std::vector<Entry> pending_;                 // guarded by queue_mutex_
  std::vector<uint64_t> cancels_;              // guarded by queue_mutex_
  std::vector<std::function<void()>> posted_;  // guarded by queue_mutex_
  uint64_t next_ticket_ = 1;                   // guarded by queue_mutex_
  bool stopping_ = false;                      // guarded by queue_mutex_
  bool sleeping_ = false;                      // guarded by queue_mutex_
  bool polling_ = false;                       // guarded by queue_mutex_
  // Set when something is queued while the loop polls; the loop thread reads
  // it between polls without taking the lock.
  std::atomic<bool> handed_over_{false};

  // Polling is for machines where a busy loop thread takes no core from the
  // peer it waits for.
  const bool may_poll_;
  // Until when the loop thread polls, in steady-clock nanoseconds.
  std::atomic<int64_t> poll_until_ns_{0};

  // The multi handle and what curl's callbacks report.
  std::mutex multi_mutex_;
  Running running_;                 // guarded by multi_mutex_
  std::vector<Finished> finished_;  // guarded by multi_mutex_
  // Sockets curl stopped watching, left in epoll until they report
  // something: removing them at once would delay the completion that comes
  // next, and an idle pooled connection is mostly watched again before it
  // ever does. May hold numbers curl has closed since (their registration
  // went with them).
  std::vector<curl_socket_t> unwatched_;    // guarded by multi_mutex_
  std::optional<Clock::time_point> timer_;  // guarded by multi_mutex_
  // When the sleeping loop thread wakes by itself; none while it is awake.
  std::optional<Clock::time_point> sleep_until_;  // guarded by multi_mutex_
  bool closed_ = false;                           // guarded by multi_mutex_
};

}  // namespace ravo::hub_http
